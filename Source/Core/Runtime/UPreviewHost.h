#pragma once

// The studio's side of the preview host: the process that runs the testing libraries.
// TPreviewHost starts the host program, sends it one request at a time and waits for the
// reply, and notices when the host has crashed (any signal), exited or not answered in
// time. A host that failed is ended and stays ended: its owner logs the crash text and
// starts a new one when it needs one.
//
// TSharedAudioBuffer is the audio buffer that the host's audio library renders into:
// shared memory whose size is sealed, mapped read-only on this side, so that nothing the
// host does can make reading it fail.

#include "Platform/PlatformHostProcess.h"
#include "Runtime/UPreviewHostProtocol.h"
#include "Runtime/UThreadCommand.h"

#include <cstdint>
#include <string>

class TSharedAudioBuffer {
public:
    // Zero-filled, ASizeBytes long. Raises Exception when the system refuses.
    explicit TSharedAudioBuffer(size_t ASizeBytes);
    ~TSharedAudioBuffer();
    TSharedAudioBuffer(const TSharedAudioBuffer&) = delete;
    TSharedAudioBuffer& operator=(const TSharedAudioBuffer&) = delete;

    const uint8_t* Data() const { return FData; }
    size_t Size() const { return FSize; }
    Platform::TSystemHandle Handle() const { return FHandle; }
    // Tells buffers apart for the host (a new buffer gets a new number).
    int64_t Generation() const { return FGeneration; }

private:
    size_t FSize;
    Platform::TSystemHandle FHandle;
    const uint8_t* FData;
    int64_t FGeneration;
};

class TPreviewHost {
public:
    // Starts AProgram. ATimeoutMilliseconds limits every request. Raises Exception when
    // the program cannot be started.
    TPreviewHost(const std::string& AProgram, uint32_t ATimeoutMilliseconds);
    // Asks a working host to quit and waits briefly; ends it otherwise.
    ~TPreviewHost();
    TPreviewHost(const TPreviewHost&) = delete;
    TPreviewHost& operator=(const TPreviewHost&) = delete;

    // Sends ARequest (with AHandle passed along, if not -1) and waits for the reply.
    // tcqOK: AReply holds the reply (whose QueueResult is the run thread's result) and
    // AReplyHandle a handle the host passed back (the caller closes it), or -1.
    // tcqThreadCrashed: the host crashed or exited, or the reply made no sense; it is ended
    // and GetCrashInfo says what happened. tcqTimeout: no reply in time; the host is ended
    // and GetCrashInfo names the likely cause.
    TThreadCommadQueueResult Request(const TPreviewHostMessage& ARequest, TPreviewHostMessage& AReply,
                                     Platform::TSystemHandle AHandle = -1,
                                     Platform::TSystemHandle* AReplyHandle = nullptr);

    // Ends a host whose run thread is jammed (it said so itself); AReason becomes the crash info.
    void Abandon(const std::string& AReason);
    // False once the host has been found ended (by a request or by CheckAlive).
    bool GetWorking() const { return !FEnded; }
    // Looks without waiting whether the host has ended on its own; if so it is collected.
    bool CheckAlive();
    const std::string& GetCrashInfo() const { return FCrashInfo; }

    // Published by the host while it runs; the last values once it has ended.
    int32_t GetTime() const { return FStatus->Time.load(std::memory_order_relaxed); }
    float GetAverageFrameTimeMs() const { return FStatus->AverageFrameTimeMs.load(std::memory_order_relaxed); }
    bool GetRenderingFinished() const { return FStatus->RenderingFinished.load() == 1; }

private:
    // The name of what the host was doing, for messages.
    std::string CurrentOperation(const TPreviewHostMessage* ARequest) const;
    void Ended(const Platform::THelperEnd& AEnd, const std::string& AOperation);
    void Fail(const std::string& AText);

    uint32_t FTimeoutMilliseconds;
    Platform::TSystemHandle FStatusHandle = -1;
    TPreviewHostStatus* FStatus = nullptr;
    Platform::THelperProcess FProcess;
    bool FEnded = false;
    std::string FCrashInfo;
};
