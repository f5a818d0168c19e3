#pragma once

// What the studio and its preview host say to each other. Every request and every reply
// is one message of the same plain layout (numbers, then two texts), written and read
// with bounds checks: nothing in it is an address of either process. Pictures and the
// audio buffer travel as shared memory passed along with a message; the host publishes
// the playback time, the frame time and the end of rendering in a status block of shared
// memory that the studio reads without asking.

#include <atomic>
#include <cstdint>
#include <string>

// File name of the host program in the program folder.
inline constexpr const char* PREVIEW_HOST_PROGRAM_NAME = "IntroforgerPreviewHost";
// Environment variable that names another host program (the test suite's build tree).
inline constexpr const char* PREVIEW_HOST_ENVIRONMENT_VARIABLE = "INTROFORGER_PREVIEW_HOST";
// Largest message either side accepts; texts longer than PREVIEW_HOST_MAX_TEXT are cut.
inline constexpr size_t PREVIEW_HOST_MAX_MESSAGE = 256 * 1024;
inline constexpr size_t PREVIEW_HOST_MAX_TEXT = 100 * 1024;
// Exit code of a host whose X connection broke (Xlib ends the process after reporting it).
inline constexpr int PREVIEW_HOST_EXIT_WINDOW_SYSTEM_LOST = 3;

// What a request asks for.
enum TPreviewHostRequestKind : int32_t {
    phrLoadAudio = 1,      // Texts[0]: library path. Reply: Result, Info (error), Values[0] music length
                           // in frames, Values[1] sample rate, Number BPM
    phrStartRendering,     // handle: the audio buffer; Values[0] bytes, [1] delay frames, [2] buffer generation
    phrKillRenderer,       // stops a renderer that runs
    phrStartRunThread,     // Values[0] window, [1] buffer frames, [2] loop on, [3] loop start, [4] loop end;
                           // Texts[0] project folder, Texts[1] shader file
    phrEndRunThread,       // tells the run thread to end and waits for it
    phrRunCommand,         // Command: a run-thread command; Values[0] its value or picture width, [1] height;
                           // Texts[0] the shader file name of phcSetRunParams
    phrQuit,               // ends the run thread, unloads the libraries and ends the host
};

// The run thread's commands.
enum TPreviewHostCommand : int32_t {
    phcNone = 0,
    phcSetTime,
    phcSetLoopEnabled,
    phcSetLoopStartAudioPosition,
    phcSetLoopEndAudioPosition,
    phcStartPlaying,
    phcStopPlaying,
    phcDrawFrame,
    phcGetLastFrameResult,
    phcSetRunParams,
    phcReloadShader,
    phcCopyFrameToBitmap,        // reply: picture passed as shared memory, Values[0..1] its size
    phcCopyTextsBitmapToPaintBox, // the same
    phcGetTextsBitmapInfo,       // reply: Result (there is one), Texts[1] the block's bytes
    phcGetLastTextPtr,           // reply: Result (there is one), Texts[1] the text
    phcGetGLInfo,                // reply: Texts[1]
    phcCount
};

// Name of a request (and of a command), for messages: "DrawFrame", "LoadAudio".
std::string PreviewHostOperationName(int32_t AKind, int32_t ACommand);

inline constexpr int PREVIEW_HOST_VALUE_COUNT = 6;

// One message. Replies carry QueueResult (a TThreadCommadQueueResult), Result and Info
// (the command result record), Values and Number, and data in Texts[1].
struct TPreviewHostMessage {
    int32_t Kind = 0;
    int32_t Command = phcNone;
    int32_t QueueResult = 0;
    bool Result = false;
    int64_t Values[PREVIEW_HOST_VALUE_COUNT] = {0, 0, 0, 0, 0, 0};
    float Number = 0;
    std::string Info;
    std::string Texts[2];
};

std::string SerialisePreviewHostMessage(const TPreviewHostMessage& AMessage);
// False when the bytes are not a whole message of this layout.
bool DeserialisePreviewHostMessage(const std::string& ABytes, TPreviewHostMessage& AMessage);

// The status block in shared memory. The host writes, the studio reads; every field is a
// lock-free atomic, so a torn or stale value is the worst a bad host can cause.
struct TPreviewHostStatus {
    std::atomic<int32_t> Time;               // playback time in audio frames
    std::atomic<float> AverageFrameTimeMs;
    std::atomic<int32_t> RenderingFinished;  // 1: the audio renderer has ended
    std::atomic<int32_t> OperationKind;      // the request being executed (0: none)
    std::atomic<int32_t> OperationCommand;
    std::atomic<int32_t> Playing;            // 1 while the run thread plays
};
static_assert(std::atomic<int32_t>::is_always_lock_free && std::atomic<float>::is_always_lock_free);
