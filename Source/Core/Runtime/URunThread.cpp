/*
 * Runs the worker thread that draws frames through the visuals library in step with the audio
 * library's playback position. TRunThread is a thin handle around a shared TState, whose Execute
 * loads the visuals library, gives it a window, a context and a shader, and then alternates
 * between queued commands and drawing. Commands arrive through the command proxy and run on this
 * same thread, so apart from the end flag the state needs no lock. Time, frame statistics and the
 * last operation's texts go back out through the proxy. Setup has an order: library, window and
 * context, texts, shader; teardown frees the context last, then unloads.
 */
#include "Runtime/URunThread.h"

#include "Common/UExceptions.h"
#include "Common/UStringHelpers.h"
#include "Common/UTextFiles.h"
#include "Runtime/UTestingLibraryFiles.h"
#include "Platform/PlatformGL.h"
#include "Platform/PlatformThread.h"
#include "Runtime/UAudioDLL.h"
#include "Runtime/UVisualsDLL.h"
#include "ShaderText/UShaderTextProcessing.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <new>
#include <thread>

namespace {

// OpenGL values the run thread uses.
constexpr Platform::TGLenum GL_RGBA = 0x1908;
constexpr Platform::TGLenum GL_UNSIGNED_BYTE = 0x1401;
constexpr Platform::TGLenum GL_DRAW_BUFFER = 0x0C01;
constexpr Platform::TGLenum GL_BACK_LEFT = 0x0402;
constexpr Platform::TGLenum GL_FRAMEBUFFER = 0x8D40;
constexpr Platform::TGLenum GL_FRAMEBUFFER_ATTACHMENT_COLOR_ENCODING = 0x8210;

// "<class name>: <message>", or the class name alone for an error without a message.
std::string ErrorText(const std::exception& AError)
{
    const std::string message = AError.what();
    return message.empty() ? ExceptionClassName(AError) : ExceptionClassName(AError) + ": " + message;
}

// Errors that are not exceptions of the language's error family carry neither a kind
// name nor a message of their own.
const char* const UNKNOWN_ERROR_TEXT = "Exception";

// Reads the steady clock, which changes to the system time do not move, so the difference of two
// readings can serve as a frame time.
TFrameTimestampMilliseconds MillisecondClock()
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<TFrameTimestampMilliseconds>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

// For each of AWidth 32-bit pixels, swaps the bytes in bits 0-7 and 16-23 (red, green,
// blue, alpha becomes blue, green, red, alpha).
void CopyRGBToBGRSwapped(const uint32_t* APSrc, uint32_t* APDst, int32_t AWidth)
{
    for (int32_t x = 0; x < AWidth; ++x) {
        const uint32_t pixel = APSrc[x];
        // Green and alpha keep their place through the mask 0xFF00FF00, and the two remaining
        // bytes trade places by a shift of 16. For example 0x80332211 becomes 0x80112233.
        APDst[x] = (pixel & 0xFF00FF00u) | ((pixel & 0x000000FFu) << 16) | ((pixel & 0x00FF0000u) >> 16);
    }
}

// Looks up a function by name and casts it to TFunc, which must match the real signature because
// nothing checks it. A missing function throws here, so callers can use the result without testing
// it.
template <typename TFunc>
TFunc LoadGLFunction(const char* AName)
{
    auto func = reinterpret_cast<TFunc>(Platform::GetGLFunction(AName));
    if (func == nullptr)
        throw Exception(std::string("Could not load the OpenGL function ") + AName);
    return func;
}

// Upper-case hexadecimal without prefix or leading zeros: 0x0402 gives "402". A 32-bit value needs
// at most 8 digits and the terminator, so 16 characters are enough.
std::string HexText(uint32_t AValue)
{
    char text[16];
    std::snprintf(text, sizeof text, "%X", AValue);
    return text;
}

} // namespace

// --- TRunThreadCommandProxy ---

void TRunThreadCommandProxy::SetLastOperationInfo(bool AResult, const std::string& AInfo)
{
    // The batch keeps result and text together, so a reader that also opens a batch cannot get the
    // result of one operation with the text of another. EndBatch may follow only a StartBatch that
    // returned tcqOK.
    if (StartBatch() != tcqOK)
        return;
    FLastOperationResult = AResult;
    FLastOperationInfo = AInfo;
    EndBatch();
}

void TRunThreadCommandProxy::GetLastOperationInfo(bool& AResult, std::string& AInfo)
{
    if (StartBatch() != tcqOK)
        return;
    AResult = FLastOperationResult;
    AInfo = FLastOperationInfo;
    EndBatch();
}

// --- TRunThread::TState ---

class TRunThread::TState {
public:
    // Only stores its arguments, because it runs on the creating thread. Loading the library and
    // setting up the context wait for Execute, so that the OpenGL context belongs to the thread
    // that draws with it.
    TState(std::shared_ptr<TRunThreadCommandProxy> ACommandProxy, const std::string& AWorkDirectory,
           const std::string& AShaderSourceFilename, uintptr_t AVisualsWindowHandle,
           std::shared_ptr<TAudioDLL> AAudioDLL, TAudioBufferStart AAudioBuffer,
           int32_t AAudioLengthSamples, bool ALoopEnabled, int32_t ALoopStartAudioPosition,
           int32_t ALoopEndAudioPosition)
        : FAudioDLL(std::move(AAudioDLL)),
          FAudioBuffer(std::move(AAudioBuffer)),
          FAudioLengthSamples(AAudioLengthSamples),
          FLoopEnabled(ALoopEnabled),
          FLoopStartAudioPosition(ALoopStartAudioPosition),
          FLoopEndAudioPosition(ALoopEndAudioPosition),
          FCommandProxy(std::move(ACommandProxy)),
          FVisualsWindowHandle(AVisualsWindowHandle),
          FWorkDirectory(AWorkDirectory),
          FShaderSourceFilename(AShaderSourceFilename)
    {
    }

    // The thread body: sets up the visuals, loops until CmdTerminate, then cleans up and signals
    // the end. An exception from setup, a frame or the loop ends the thread and is reported
    // through the proxy as a crash text.
    void Execute();
    // Waits until Execute has returned; false when ATimeout ran out first.
    bool WaitForEnd(std::chrono::milliseconds ATimeout);

    // The commands are meant to run inside DequeueAndExecute, between two frames, and so use the
    // fields below without locking. Calling one from another thread would race with the loop.
    void CmdSetTime(void* AData);
    void CmdSetLoopEnabled(void* AData);
    void CmdSetLoopStartAudioPosition(void* AData);
    void CmdSetLoopEndAudioPosition(void* AData);
    void CmdStartPlaying(void* AData);
    void CmdStopPlaying(void* AData);
    void CmdDrawFrame(void* AData);
    void CmdGetLastFrameResult(void* AData);
    void CmdTerminate(void* AData);
    void CmdSetRunParams(void* AData);
    void CmdReloadShader(void* AData);
    void CmdCopyFrameToBitmap(void* AData);
    void CmdCopyTextsBitmapToPaintBox(void* AData);
    void CmdGetTextsBitmapInfo(void* AData);
    void CmdGetLastTextPtr(void* AData);
    void CmdGetGLInfo(void* AData);

private:
    // Starts or stops playback at FTime and does nothing when the state is already the wanted one.
    // A restart therefore has to stop first.
    void SetPlaying(bool AValue);
    // Clamps the time to the music, then either restarts playback there or, when stopped, draws
    // that one frame at once.
    void SetTime(int32_t ATime);
    void RestartPlaybackIfPlaying();
    bool DrawFrame();
    std::string GetLastOperationInfo() const;
    void UpdateLastOperationInfo();
    bool ReloadShader();
    bool ReloadShaderFromGLSLFile();
    bool ReloadShaderFromString(const std::string& AString);
    void ShaderCrazinessSafetyAttempt();
    bool CheckShaderCompiled();
    // Creates the binding on first use and loads it if needed; a loaded library is left alone, so
    // repeated calls are cheap.
    void CheckVisualsDLLLoaded();
    void CheckVisualsWindow();
    bool CheckTextBitmapsReady();
    void CheckVisualsReady();
    void ReloadDLL();
    void SetVisualsWindowHandleToDLL(uintptr_t AHandle);
    float GetAverageFrameTimeMs() const;

    // The visuals binding, loaded (commands run only after it has been loaded).
    TVisualsDLL& Visuals();
    bool VisualsLoaded() const { return FVisualsDLL && FVisualsDLL->GetLoaded(); }
    // The audio binding, or nullptr when there is none or it is not loaded.
    TAudioDLL* Audio() const { return FAudioDLL && FAudioDLL->GetLoaded() ? FAudioDLL.get() : nullptr; }
    int32_t CurrentAudioPosition() const;
    // Address of the first byte of an audio frame in the engine's buffer.
    void* AudioFrameAddress(int32_t AFrame) const;
    void FreeVisualsLibraryStuff();

    std::unique_ptr<TVisualsDLL> FVisualsDLL;
    std::shared_ptr<TAudioDLL> FAudioDLL;
    // Shared ownership keeps the samples in memory while the audio library may still be reading
    // from the raw address it was given.
    TAudioBufferStart FAudioBuffer;
    int32_t FAudioLengthSamples;
    bool FLoopEnabled;
    int32_t FLoopStartAudioPosition;
    // Exclusive end of the loop, in audio frames: reaching this position already wraps to the
    // start. SetPlaying lowers it when it lies behind the end of the buffer.
    int32_t FLoopEndAudioPosition;
    std::shared_ptr<TRunThreadCommandProxy> FCommandProxy;
    // Set once the thread body runs; SetTime draws directly only after that.
    bool FStarted = false;
    bool FTerminated = false;
    bool FPlaying = false;
    // True when the current playback began before the loop's end. Playback that started at or
    // after the end runs on to the end of the buffer and does not wrap.
    bool FPlayingInsideLoop = false;
    // Current time in audio frames, counted from the start of the buffer. It is also the point
    // from which the next start of playback continues.
    int32_t FTime = 0;
    // Time of the last texts update; DrawFrame compares it with FTime to notice a jump backwards.
    // At -1 the first frame needs no cursor reset.
    int32_t FLastTextsUpdateTime = -1;
    // FTime at the moment playback was started. The audio library counts from the address it was
    // given, so this offset has to be added to its position to get the time in the whole buffer.
    int32_t FCurrentPlaybackStartOffsetSamples = 0;
    bool FLastFrameResult = false;
    std::string FLastFailedOperation;
    std::string FLastFailedOperationInfo;
    std::string FLastShaderInfoLog;
    uintptr_t FVisualsWindowHandle;
    // Put directly in front of the library's and the shader's file names, so it has to bring its
    // own trailing path separator.
    std::string FWorkDirectory;
    std::string FShaderSourceFilename;
    // The NUL-terminated text the library holds, and a freshly loaded one that replaces it
    // once the library has let go of the old one ("FreeShaderStuff").
    std::vector<char> FShaderSource;
    std::vector<char> FLoadedShaderSource;
    int32_t FShaderSourceSize = 0;
    // Newest first: index 0 is the frame just drawn, the last index the oldest one kept.
    TFrameTimestampMilliseconds FFrameTimestamps[NUM_TIMESTAMPS_FOR_FRAME_STATS] = {0, 0, 0, 0};

    // Guards FEnded only, the one field here that the host's thread reads while the run thread may
    // be writing it.
    std::mutex FEndLock;
    std::condition_variable FEndChanged;
    bool FEnded = false;
};

// Thread body.

void TRunThread::TState::Execute()
{
    FLastTextsUpdateTime = -1;
    std::string crashText;
    try {
        FStarted = true;
        CheckVisualsReady();
        while (!FTerminated) {
            // Commands are taken before the playing test, so a stop or terminate is also handled
            // while frames are being drawn. A terminate during playback still lets the current
            // pass draw its frame before the loop condition ends the thread.
            FCommandProxy->DequeueAndExecute();
            if (!FPlaying) {
                // Without frames to draw the loop would spin at full load; the pause limits that
                // and still answers commands after about a millisecond.
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            int32_t position = CurrentAudioPosition();
            // Wraps the loop. With a start of 44100 and an end of 88200, playback begun at 44100
            // wraps once the library reports 44100, as the sum is then 88200. The sum is formed in
            // 64 bits so that it cannot overflow.
            if (FLoopEnabled && FPlayingInsideLoop &&
                int64_t(FCurrentPlaybackStartOffsetSamples) + position >= FLoopEndAudioPosition) {
                // Stopping first is needed, as SetPlaying(true) returns at once while FPlaying is
                // set. FTime has to change between the two calls because the start takes its
                // address and length from it.
                SetPlaying(false);
                FTime = FLoopStartAudioPosition;
                SetPlaying(true);
                // Read again after the restart, since the old position belonged to the previous
                // start offset.
                position = CurrentAudioPosition();
            }
            // A library may report more than the region it plays: the time stays within the
            // buffer, so that a restart never hands out an address behind it.
            const int64_t time = int64_t(FCurrentPlaybackStartOffsetSamples) + position;
            FTime = static_cast<int32_t>(std::max<int64_t>(0, std::min<int64_t>(time, FAudioLengthSamples)));
            FLastFrameResult = DrawFrame();
        }
    } catch (const std::exception& error) {
        crashText = ErrorText(error);
    } catch (...) {
        crashText = UNKNOWN_ERROR_TEXT;
    }

    // Cleanup has its own try block, so a failure in it is added to the crash text and the end is
    // still signalled below. It also runs here because the OpenGL context has to be released on
    // the thread that used it.
    try {
        if (FPlaying) {
            if (TAudioDLL* audio = Audio())
                audio->FStopAudio();
        }
        if (VisualsLoaded()) {
            FreeVisualsLibraryStuff();
            FVisualsDLL->Unload();
        }
    } catch (const std::exception& error) {
        crashText += "   and " + ErrorText(error);
    } catch (...) {
        crashText += std::string("   and ") + UNKNOWN_ERROR_TEXT;
    }

    // Reported before the end is signalled, so whoever wakes from WaitForEnd finds the crash
    // already recorded.
    if (!crashText.empty())
        FCommandProxy->MarkThreadAsCrashed(crashText);

    {
        // Setting the flag under the lock keeps a waiter from missing the notification between its
        // test and its sleep.
        std::lock_guard lock(FEndLock);
        FEnded = true;
    }
    FEndChanged.notify_all();
}

bool TRunThread::TState::WaitForEnd(std::chrono::milliseconds ATimeout)
{
    std::unique_lock lock(FEndLock);
    // The predicate covers both an end that came before the call and spurious wake-ups. A timeout
    // of 0 makes this a plain query.
    return FEndChanged.wait_for(lock, ATimeout, [this] { return FEnded; });
}

// Helpers.

TVisualsDLL& TRunThread::TState::Visuals()
{
    if (!VisualsLoaded())
        throw Exception("The visuals library is not loaded.");
    return *FVisualsDLL;
}

// Frames played since the last start, not the time in the music. A missing library or a negative
// report counts as 0.
int32_t TRunThread::TState::CurrentAudioPosition() const
{
    TAudioDLL* audio = Audio();
    const int32_t position = audio != nullptr ? audio->FGetCurrentAudioPosition() : 0;
    return position < 0 ? 0 : position;
}

void* TRunThread::TState::AudioFrameAddress(int32_t AFrame) const
{
    if (!FAudioBuffer)
        return nullptr;
    // An audio frame takes 4 bytes, so frame 1000 starts at byte 4000. Widening to size_t first
    // avoids an overflow in the product; AFrame must not be negative.
    return FAudioBuffer.get() + 4 * static_cast<size_t>(AFrame);
}

void TRunThread::TState::FreeVisualsLibraryStuff()
{
    TVisualsDLL& visuals = Visuals();
    visuals.FFreeTextDrawingStuff();
    // Texts and shader go before the context, because OpenGL objects can only be deleted while
    // their context exists. Callers unload the library right after this.
    visuals.FFreeShaderStuff();
    visuals.FFreeGLContext();
}

// Playback.

void TRunThread::TState::SetPlaying(bool AValue)
{
    if (AValue == FPlaying)
        return;
    if (FTime < 0)
        throw Exception("FTime < 0");
    FPlaying = AValue;

    TAudioDLL* audio = Audio();
    if (!AValue) {
        // Stopping leaves FTime as the last drawn frame set it, so a later start continues from
        // there.
        if (audio != nullptr)
            audio->FStopAudio();
        return;
    }
    if (audio == nullptr)
        return;

    FCurrentPlaybackStartOffsetSamples = FTime;
    // Address and length must both be set before FStartAudio. For FTime 1000 and a loop end of
    // 5000 the library gets the address 4000 bytes into the buffer and a length of 16000 bytes.
    audio->FSetAudioPlaybackBufferPtr(AudioFrameAddress(FTime));
    if (FLoopEnabled && FLoopEndAudioPosition > FTime) {
        // A loop end behind the buffer would let the library read past it, and the position might
        // never reach the end that triggers the wrap.
        if (FLoopEndAudioPosition > FAudioLengthSamples)
            FLoopEndAudioPosition = FAudioLengthSamples;
        audio->FSetAudioPlaybackBufferLengthBytes(static_cast<int32_t>(4 * (int64_t(FLoopEndAudioPosition) - FTime)));
        FPlayingInsideLoop = true;
    } else {
        audio->FSetAudioPlaybackBufferLengthBytes(
            static_cast<int32_t>(4 * int64_t(FAudioLengthSamples) - 4 * int64_t(FTime)));
        FPlayingInsideLoop = false;
    }
    audio->FStartAudio();
}

// Hands the audio library a new region after the time or the loop has changed, since address and
// length are passed on only when playback starts. When stopped there is nothing to do, as the next
// start uses the new values.
void TRunThread::TState::RestartPlaybackIfPlaying()
{
    if (!FPlaying)
        return;
    SetPlaying(false);
    SetPlaying(true);
}

void TRunThread::TState::SetTime(int32_t ATime)
{
    TAudioDLL* audio = Audio();
    // Without an audio library the buffer is all there is to play.
    const int64_t musicLength = audio != nullptr ? int64_t(audio->FGetMusicLengthSamples()) : FAudioLengthSamples;
    // The last valid frame is one below the length: with 1000 frames a request for 1500 becomes
    // 999 and -5 becomes 0. With no frames this is -1, which the final maximum lifts to 0.
    const int64_t lastTime = musicLength - 1;
    int64_t time = ATime;
    if (time < 0)
        time = 0;
    else if (time > lastTime)
        time = lastTime;
    // Music of no length: the time never becomes negative.
    FTime = static_cast<int32_t>(std::max<int64_t>(time, 0));

    if (FPlaying) {
        RestartPlaybackIfPlaying();
    } else if (FStarted) {
        // When stopped the loop draws nothing, so the frame at the new time has to be drawn here.
        // When playing, the loop draws it after the restart.
        DrawFrame();
        FCommandProxy->SetTime(FTime);
    }
}

bool TRunThread::TState::DrawFrame()
{
    TVisualsDLL& visuals = Visuals();
    // After a jump backwards, for example from 5000 to 3000, the cursor is sent to the start
    // before it is brought to the new time.
    if (FTime < FLastTextsUpdateTime)
        visuals.FResetTimingsCursorToStart();
    visuals.FUpdateTimingsCursor(FTime);
    FLastTextsUpdateTime = FTime;
    visuals.FDrawTextBitmap();
    FLastFrameResult = visuals.FDrawFrame(FTime) != 0;
    FCommandProxy->SetTime(FTime);
    // Fetched after each frame, so the published result and texts belong to the frame just drawn.
    UpdateLastOperationInfo();

    // Runs from the oldest entry down, so that each value is copied before it is overwritten; the
    // reverse order would fill the array with one timestamp.
    for (int i = NUM_TIMESTAMPS_FOR_FRAME_STATS - 1; i > 0; --i)
        FFrameTimestamps[i] = FFrameTimestamps[i - 1];
    FFrameTimestamps[0] = MillisecondClock();
    FCommandProxy->SetAverageFrameTimeMs(GetAverageFrameTimeMs());
    return FLastFrameResult;
}

float TRunThread::TState::GetAverageFrameTimeMs() const
{
    // Four timestamps enclose three intervals, hence the division by one less than their number.
    // Readings of 1048, 1032, 1016 and 1000 give 48 / 3 = 16 ms.
    const int64_t span = int64_t(FFrameTimestamps[0]) - int64_t(FFrameTimestamps[NUM_TIMESTAMPS_FOR_FRAME_STATS - 1]);
    return static_cast<float>(span) / float(NUM_TIMESTAMPS_FOR_FRAME_STATS - 1);
}

// The last operation.

std::string TRunThread::TState::GetLastOperationInfo() const
{
    // Trim removes the joining space when either part is empty. The carriage return separates this
    // line from the shader log only when both exist, so a log on its own starts without one.
    std::string result = Trim(FLastFailedOperation + " " + FLastFailedOperationInfo);
    if (!result.empty() && !FLastShaderInfoLog.empty())
        result += '\r';
    result += FLastShaderInfoLog;
    return result;
}

// Copies the library's texts into own strings and publishes them. GetLastOperationInfo can then be
// called later without going back to the library.
void TRunThread::TState::UpdateLastOperationInfo()
{
    TVisualsDLL& visuals = Visuals();
    FLastFailedOperation = LibraryText(visuals.FGetLastFailedOperation());
    FLastFailedOperationInfo = LibraryText(visuals.FGetLastFailedOperationInfo());
    FLastShaderInfoLog = LibraryText(visuals.FGetShaderInfoLog());
    FCommandProxy->SetLastOperationInfo(FLastFrameResult, GetLastOperationInfo());
}

// The shader.

bool TRunThread::TState::ReloadShader()
{
    if (!IsShaderMinifierHeaderFileName(FShaderSourceFilename))
        return ReloadShaderFromGLSLFile();
    const std::string fileName = FWorkDirectory + FShaderSourceFilename;
    std::error_code error;
    // A missing header file only returns false, and CheckShaderCompiled then leaves the current
    // shader in place. A missing GLSL file throws instead.
    if (!std::filesystem::is_regular_file(fileName, error))
        return false;
    TStringLines lines = LoadLinesFromFile(fileName);
    std::string text;
    ShaderMinifierHToPlainString(lines, text, nullptr);
    return ReloadShaderFromString(text);
}

// Reads the whole file into FLoadedShaderSource with a NUL behind it. The member is replaced only
// after a complete read, so no partial text reaches the library.
bool TRunThread::TState::ReloadShaderFromGLSLFile()
{
    const std::string fileName = FWorkDirectory + FShaderSourceFilename;
    std::ifstream in(fileName, std::ios::binary);
    std::error_code error;
    // On some platforms a directory can be opened as a stream and fails only on reading, so it is
    // refused here with a clear message.
    if (in && std::filesystem::is_directory(fileName, error))
        throw EFOpenError("Cannot open file \"" + fileName + "\". " + std::strerror(EISDIR));
    if (!in)
        throw EFOpenError("Cannot open file \"" + fileName + "\". " + std::strerror(errno));
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    in.seekg(0, std::ios::beg);
    if (size < 0)
        throw EFOpenError("Cannot read file \"" + fileName + "\". " + std::strerror(errno));
    // Checked before any memory is taken: 100000 bytes are accepted, 100001 are refused.
    if (size > MAX_SHADER_FILE_SIZE)
        throw Exception("Shader file size ouch.");

    std::vector<char> text;
    try {
        text.assign(static_cast<size_t>(size) + 1, '\0');
    } catch (const std::bad_alloc&) {
        // Turned into Exception, the type that CmdReloadShader catches and returns to the caller
        // as text.
        throw Exception("Shader memory ouch.");
    }
    in.read(text.data(), size);
    if (in.gcount() != size)
        throw EFOpenError("Cannot read file \"" + fileName + "\". " + std::strerror(errno));
    FLoadedShaderSource = std::move(text);
    return true;
}

bool TRunThread::TState::ReloadShaderFromString(const std::string& AString)
{
    std::vector<char> text;
    try {
        text.assign(AString.size() + 1, '\0');
    } catch (const std::bad_alloc&) {
        throw Exception("Shader memory ouch.");
    }
    // The buffer is one byte longer than the text and filled with zeros, so the terminator is
    // already in place.
    std::memcpy(text.data(), AString.data(), AString.size());
    FLoadedShaderSource = std::move(text);
    return true;
}

// Replaces every byte from 128 up with a space, up to the terminating NUL, so the compiler gets
// plain ASCII. The length stays the same: a two-byte UTF-8 character becomes two spaces.
void TRunThread::TState::ShaderCrazinessSafetyAttempt()
{
    for (char* p = FShaderSource.data(); p != nullptr && *p != '\0'; ++p)
        if (static_cast<unsigned char>(*p) >= 128)
            *p = ' ';
}

// Loads the text first and touches the library only when that worked, so a failed load keeps the
// old shader and its text. After that the order is fixed: free the old shader, swap the text, pass
// the pointer, clean the text, compile.
bool TRunThread::TState::CheckShaderCompiled()
{
    if (!ReloadShader())
        return false;
    TVisualsDLL& visuals = Visuals();
    visuals.FFreeShaderStuff();
    // The library has let go of the previous text only now.
    FShaderSource = std::move(FLoadedShaderSource);
    FLoadedShaderSource = std::vector<char>();
    // Both loaders add a terminator, so the vector has at least one byte and the subtraction
    // cannot go below zero.
    FShaderSourceSize = static_cast<int32_t>(FShaderSource.size() - 1);
    visuals.FSetShaderSourcePtr(FShaderSource.data());
    ShaderCrazinessSafetyAttempt();
    try {
        // An exception from the library's compile call counts as a shader that did not compile and
        // does not end the run thread.
        return visuals.FCompileShader() != 0;
    } catch (...) {
        return false;
    }
}

// The library, its window and its context.

void TRunThread::TState::CheckVisualsDLLLoaded()
{
    if (!FVisualsDLL)
        FVisualsDLL = std::make_unique<TVisualsDLL>(FWorkDirectory + VisualsTestingLibraryFileName());
    if (!FVisualsDLL->GetLoaded())
        FVisualsDLL->Load();
}

void TRunThread::TState::CheckVisualsWindow()
{
    CheckVisualsDLLLoaded();
    SetVisualsWindowHandleToDLL(FVisualsWindowHandle);
}

void TRunThread::TState::SetVisualsWindowHandleToDLL(uintptr_t AHandle)
{
    const uintptr_t window = Visuals().FGetWindowHandle();
    // A library that already holds a different window is reloaded to start afresh. With an AHandle
    // of 0, any window it still has counts as different.
    if (window != 0 && window != AHandle)
        ReloadDLL();
    // Fetched anew because ReloadDLL destroys the old binding; a reference taken before it would
    // dangle.
    TVisualsDLL& visuals = Visuals();
    if (visuals.FGetWindowHandle() != 0)
        return;
    // A handle from outside is used as it is; 0 means that the library has to create its own
    // window. Either way the window must exist before the context is set up.
    if (AHandle != 0)
        visuals.FSetWindowHandle(AHandle);
    else if (visuals.FCreateWindow() == 0)
        throw Exception("Could not create window for visuals.");
    if (visuals.FGetGLContext() != 0)
        return;
    if (visuals.FSetupGLContext() == 0)
        throw Exception("Could not create GL context for visuals.");
}

void TRunThread::TState::ReloadDLL()
{
    FreeVisualsLibraryStuff();
    FVisualsDLL->Unload();
    FVisualsDLL.reset();
    CheckVisualsDLLLoaded();
}

bool TRunThread::TState::CheckTextBitmapsReady()
{
    return Visuals().FInitTextDrawingStuff() != 0;
}

// The setup sequence of the thread. The compile result is not passed on, so the loop also starts
// with a shader that fails to compile, and its log can be read through the proxy.
void TRunThread::TState::CheckVisualsReady()
{
    CheckVisualsDLLLoaded();
    CheckVisualsWindow();
    CheckTextBitmapsReady();
    CheckShaderCompiled();
}

// Commands.

void TRunThread::TState::CmdSetTime(void* AData)
{
    SetTime(TRunThread::DataToValue(AData));
}

void TRunThread::TState::CmdSetLoopEnabled(void* AData)
{
    // Only the lowest byte counts: 0x01 switches the loop on, 0x100 does not.
    FLoopEnabled = (reinterpret_cast<uintptr_t>(AData) & 0xFF) != 0;
    RestartPlaybackIfPlaying();
}

void TRunThread::TState::CmdSetLoopStartAudioPosition(void* AData)
{
    FLoopStartAudioPosition = TRunThread::DataToValue(AData);
    RestartPlaybackIfPlaying();
}

void TRunThread::TState::CmdSetLoopEndAudioPosition(void* AData)
{
    FLoopEndAudioPosition = TRunThread::DataToValue(AData);
    RestartPlaybackIfPlaying();
}

// Reports the state after the call, so Result is also true when playback was already running.
// AData may be nullptr when no answer is wanted.
void TRunThread::TState::CmdStartPlaying(void* AData)
{
    SetPlaying(true);
    if (auto* rec = static_cast<TCommandResultRec*>(AData)) {
        rec->Result = FPlaying;
        rec->Info.clear();
    }
}

void TRunThread::TState::CmdStopPlaying(void* AData)
{
    SetPlaying(false);
    if (auto* rec = static_cast<TCommandResultRec*>(AData)) {
        rec->Result = !FPlaying;
        rec->Info.clear();
    }
}

void TRunThread::TState::CmdDrawFrame(void* AData)
{
    // Draws first, then lets CmdGetLastFrameResult fill the record, so the answer describes this
    // very frame.
    FLastFrameResult = DrawFrame();
    CmdGetLastFrameResult(AData);
}

void TRunThread::TState::CmdGetLastFrameResult(void* AData)
{
    if (auto* rec = static_cast<TCommandResultRec*>(AData)) {
        rec->Result = FLastFrameResult;
        rec->Info = GetLastOperationInfo();
    }
}

void TRunThread::TState::CmdTerminate(void*)
{
    FTerminated = true;
}

void TRunThread::TState::CmdSetRunParams(void* AData)
{
    // Only stores the name; the running shader stays until the next CmdReloadShader.
    if (auto* params = static_cast<TRunParamsRec*>(AData))
        FShaderSourceFilename = params->ShaderFileName;
}

void TRunThread::TState::CmdReloadShader(void* AData)
{
    auto* rec = static_cast<TCommandResultRec*>(AData);
    try {
        const bool compiled = CheckShaderCompiled();
        UpdateLastOperationInfo();
        if (rec != nullptr) {
            rec->Result = compiled;
            rec->Info = GetLastOperationInfo();
        }
    } catch (const Exception& error) {
        // On an exception Result keeps the value the caller gave it, which is false for a fresh
        // record, and Info carries the reason.
        if (rec != nullptr)
            rec->Info = ExceptionClassName(error) + " " + error.what();
    }
}

void TRunThread::TState::CmdCopyFrameToBitmap(void* AData)
{
    auto* image = static_cast<TCoreImage*>(AData);
    if (image == nullptr)
        return;
    const int32_t width = image->Width;
    const int32_t height = image->Height;
    if (width <= 0 || height <= 0) {
        image->Pixels.clear();
        return;
    }
    auto readPixels = LoadGLFunction<Platform::TglReadPixelsFunc>("glReadPixels");
    const size_t count = size_t(width) * size_t(height);
    std::vector<uint32_t> frame(count, 0);
    // Reads from the context current on this thread, which is why this has to be a command. Four
    // bytes per pixel keep each row a multiple of OpenGL's default pack alignment of 4, so the
    // rows follow each other without gaps.
    readPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, frame.data());
    image->Pixels.assign(count, 0);
    // OpenGL's rows run bottom to top.
    for (int32_t y = 0; y < height; ++y)
        CopyRGBToBGRSwapped(&frame[size_t(y) * width], &image->Pixels[size_t(height - y - 1) * width], width);
}

void TRunThread::TState::CmdCopyTextsBitmapToPaintBox(void* AData)
{
    auto* image = static_cast<TCoreImage*>(AData);
    // Without a library the image is left as it was, whereas Visuals() would throw.
    if (image == nullptr || !VisualsLoaded())
        return;
    const TTestingLibraryBitmapInfo* info = FVisualsDLL->FGetTextsBitmapInfo();
    const void* bits = FVisualsDLL->FGetTextsBitmapBitsPtr();
    if (info == nullptr || bits == nullptr)
        return;
    TTestingLibraryBitmapInfo header;
    std::memcpy(&header, info, sizeof header);
    header.bmiHeader.biSize = sizeof(TTestingLibraryBitmapInfoHeader);

    // Only the pixel layout of the contract (32 bits, uncompressed) can be read safely.
    const int64_t sourceWidth = header.bmiHeader.biWidth;
    // A negative height marks a top-down bitmap. It is widened before the sign changes, since the
    // smallest 32-bit value has no positive counterpart.
    const int64_t sourceHeight = header.bmiHeader.biHeight < 0 ? -int64_t(header.bmiHeader.biHeight)
                                                               : int64_t(header.bmiHeader.biHeight);
    const bool bottomUp = header.bmiHeader.biHeight > 0;
    if (sourceWidth <= 0 || sourceHeight <= 0 || header.bmiHeader.biBitCount != 32 ||
        header.bmiHeader.biCompression != TESTING_LIBRARY_BI_RGB)
        return;

    const int32_t width = image->Width;
    const int32_t height = image->Height;
    if (width <= 0 || height <= 0) {
        image->Pixels.clear();
        return;
    }
    const auto* source = static_cast<const uint32_t*>(bits);
    image->Pixels.assign(size_t(width) * size_t(height), 0);
    for (int32_t y = 0; y < height; ++y) {
        // Picks the nearest source row by integer scaling. From 100 rows to 50, target row 10
        // reads row 20, or stored row 79 when the bitmap is bottom-up. As y stays below height,
        // the result stays below sourceHeight.
        const int64_t sourceY = int64_t(y) * sourceHeight / height;
        const int64_t row = bottomUp ? sourceHeight - 1 - sourceY : sourceY;
        // Rows of 32-bit pixels need no padding, so the width alone is the distance between them.
        const uint32_t* sourceRow = source + row * sourceWidth;
        uint32_t* target = &image->Pixels[size_t(y) * width];
        for (int32_t x = 0; x < width; ++x)
            target[x] = sourceRow[int64_t(x) * sourceWidth / width];
    }
}

void TRunThread::TState::CmdGetTextsBitmapInfo(void* AData)
{
    // Passes on the library's own pointer without copying what it points to, so it must not be
    // kept across a reload of the library.
    if (auto* result = static_cast<const void**>(AData))
        *result = VisualsLoaded() ? FVisualsDLL->FGetTextsBitmapInfo() : nullptr;
}

void TRunThread::TState::CmdGetLastTextPtr(void* AData)
{
    if (auto* result = static_cast<const void**>(AData))
        *result = VisualsLoaded() ? FVisualsDLL->FGetTextPtr() : nullptr;
}

void TRunThread::TState::CmdGetGLInfo(void* AData)
{
    auto bindFramebuffer =
        reinterpret_cast<Platform::TglBindFramebufferFunc>(Platform::GetGLExtensionFunction("glBindFramebuffer"));
    auto getAttachmentParameter = reinterpret_cast<Platform::TglGetFramebufferAttachmentParameterivFunc>(
        Platform::GetGLExtensionFunction("glGetFramebufferAttachmentParameteriv"));
    if (bindFramebuffer == nullptr || getAttachmentParameter == nullptr)
        throw Exception("no can do load gl arb framebuffer blaa extension");
    auto getIntegerv = LoadGLFunction<Platform::TglGetIntegervFunc>("glGetIntegerv");

    // Framebuffer 0 is the window's own, so the queries below describe the window and not an
    // off-screen target. It stays bound afterwards.
    bindFramebuffer(GL_FRAMEBUFFER, 0);
    Platform::TGLint drawBuffer = 0;
    getIntegerv(GL_DRAW_BUFFER, &drawBuffer);
    // Stays -1 when the query fails and writes nothing, which then shows as FFFFFFFF in the text.
    Platform::TGLint encoding = -1;
    getAttachmentParameter(GL_FRAMEBUFFER, GL_BACK_LEFT, GL_FRAMEBUFFER_ATTACHMENT_COLOR_ENCODING, &encoding);

    const std::string info = "draw buffer: 0x" + HexText(static_cast<uint32_t>(drawBuffer)) + "\r\n" +
                             "framebuffer attachment color encoding 0x" + HexText(static_cast<uint32_t>(encoding)) +
                             ": ";
    if (auto* result = static_cast<std::string*>(AData))
        *result = info;
}

// --- TRunThread ---

TRunThread::TRunThread(std::shared_ptr<TRunThreadCommandProxy> ACommandProxy, const std::string& AWorkDirectory,
                       const std::string& AShaderSourceFilename, uintptr_t AVisualsWindowHandle,
                       std::shared_ptr<TAudioDLL> AAudioDLL, TAudioBufferStart AAudioBuffer,
                       int32_t AAudioLengthSamples, bool ALoopEnabled, int32_t ALoopStartAudioPosition,
                       int32_t ALoopEndAudioPosition)
    : FState(std::make_shared<TState>(std::move(ACommandProxy), AWorkDirectory, AShaderSourceFilename,
                                      AVisualsWindowHandle, std::move(AAudioDLL), std::move(AAudioBuffer),
                                      AAudioLengthSamples, ALoopEnabled, ALoopStartAudioPosition,
                                      ALoopEndAudioPosition))
{
}

// Asks with a timeout of 0, so destruction does not wait for a thread that is still running.
TRunThread::~TRunThread()
{
    if (FThread == nullptr || FThreadReleased)
        return;
    if (FState->WaitForEnd(std::chrono::milliseconds(0)))
        Platform::JoinThread(FThread);
    else
        Platform::DetachThread(FThread);
}

void TRunThread::Start()
{
    if (FThread != nullptr)
        return;
    // The lambda holds its own reference to the state and does not touch this object, so a
    // detached thread can outlive it.
    FThread = Platform::StartThread(RUN_THREAD_STACK_SIZE, [state = FState] { state->Execute(); });
}

bool TRunThread::WaitForEnd(std::chrono::milliseconds ATimeout)
{
    if (FThread == nullptr || FThreadReleased)
        return true;
    if (!FState->WaitForEnd(ATimeout))
        return false;
    // The body has already signalled its end, so the join waits only for the last steps of the
    // thread. The flag then keeps the destructor and later calls from releasing the handle twice.
    Platform::JoinThread(FThread);
    FThreadReleased = true;
    return true;
}

// These forwards give the proxy methods of TRunThread to call, while the work stays in TState.
// They use FState of this object, so it must still exist when a queued command runs.
void TRunThread::CmdSetTime(void* AData) { FState->CmdSetTime(AData); }
void TRunThread::CmdSetLoopEnabled(void* AData) { FState->CmdSetLoopEnabled(AData); }
void TRunThread::CmdSetLoopStartAudioPosition(void* AData) { FState->CmdSetLoopStartAudioPosition(AData); }
void TRunThread::CmdSetLoopEndAudioPosition(void* AData) { FState->CmdSetLoopEndAudioPosition(AData); }
void TRunThread::CmdStartPlaying(void* AData) { FState->CmdStartPlaying(AData); }
void TRunThread::CmdStopPlaying(void* AData) { FState->CmdStopPlaying(AData); }
void TRunThread::CmdDrawFrame(void* AData) { FState->CmdDrawFrame(AData); }
void TRunThread::CmdGetLastFrameResult(void* AData) { FState->CmdGetLastFrameResult(AData); }
void TRunThread::CmdTerminate(void* AData) { FState->CmdTerminate(AData); }
void TRunThread::CmdSetRunParams(void* AData) { FState->CmdSetRunParams(AData); }
void TRunThread::CmdReloadShader(void* AData) { FState->CmdReloadShader(AData); }
void TRunThread::CmdCopyFrameToBitmap(void* AData) { FState->CmdCopyFrameToBitmap(AData); }
void TRunThread::CmdCopyTextsBitmapToPaintBox(void* AData) { FState->CmdCopyTextsBitmapToPaintBox(AData); }
void TRunThread::CmdGetTextsBitmapInfo(void* AData) { FState->CmdGetTextsBitmapInfo(AData); }
void TRunThread::CmdGetLastTextPtr(void* AData) { FState->CmdGetLastTextPtr(AData); }
void TRunThread::CmdGetGLInfo(void* AData) { FState->CmdGetGLInfo(AData); }
