#pragma once

// The run thread: the worker that owns the visuals library, its window connection and its
// OpenGL context, and draws frames in step with the music that the audio library plays
// from the audio buffer. It lives in the preview host process, whose request loop drives
// it only through its command proxy.

#include "Runtime/UThreadCommand.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TAudioDLL;
class TVisualsDLL;

inline constexpr int NUM_TIMESTAMPS_FOR_FRAME_STATS = 4;
// Largest GLSL shader file the run thread accepts, in bytes.
inline constexpr int32_t MAX_SHADER_FILE_SIZE = 100000;
// Stack size of the run thread.
inline constexpr size_t RUN_THREAD_STACK_SIZE = 4 * 1024 * 1024;

// A reading of the monotonic millisecond clock.
using TFrameTimestampMilliseconds = uint32_t;

struct TRunParamsRec {
    std::string ShaderFileName; // relative to the project folder
};

struct TCommandResultRec {
    bool Result = false;
    std::string Info;
};

// A plain picture the run thread fills for the UI, which turns it into its own image type:
// Width x Height pixels, top row first, each pixel a 32-bit value 0xAARRGGBB (in memory on
// this little-endian platform: blue, green, red, alpha). The caller sets Width and Height;
// the command sizes Pixels (a size of 0 or less gives no pixels). A frame copy carries the
// frame buffer's alpha; a copy of the texts bitmap carries the library's unused fourth
// byte as it is, so the UI should treat both as opaque (QImage::Format_RGB32).
struct TCoreImage {
    int32_t Width = 0;
    int32_t Height = 0;
    std::vector<uint32_t> Pixels;
};

// The proxy of the run thread: the generic command queue plus what the run thread
// publishes. Time and frame time are read at any time without locking.
class TRunThreadCommandProxy : public TThreadCommandProxy {
public:
    using TThreadCommandProxy::TThreadCommandProxy;

    int32_t GetTime() const { return FTimeSlot->load(std::memory_order_relaxed); }
    void SetTime(int32_t AValue) { FTimeSlot->store(AValue, std::memory_order_relaxed); }
    float GetAverageFrameTimeMs() const { return FAverageFrameTimeMsSlot->load(std::memory_order_relaxed); }
    void SetAverageFrameTimeMs(float AValue) { FAverageFrameTimeMsSlot->store(AValue, std::memory_order_relaxed); }
    // Time and frame time go to these from now on (shared memory that another process
    // reads); they must outlive the proxy. Call before the run thread starts.
    void PublishInto(std::atomic<int32_t>* ATime, std::atomic<float>* AAverageFrameTimeMs)
    {
        FTimeSlot = ATime;
        FAverageFrameTimeMsSlot = AAverageFrameTimeMs;
    }

    // Run thread: stores both under a batch; stores nothing when the batch cannot be opened.
    void SetLastOperationInfo(bool AResult, const std::string& AInfo);
    // Any thread: both as last stored (under the same batch lock); both are left as they
    // are when the batch cannot be opened.
    void GetLastOperationInfo(bool& AResult, std::string& AInfo);

private:
    std::atomic<int32_t> FTime{0};
    std::atomic<float> FAverageFrameTimeMs{0};
    std::atomic<int32_t>* FTimeSlot = &FTime;
    std::atomic<float>* FAverageFrameTimeMsSlot = &FAverageFrameTimeMs;
    bool FLastOperationResult = false;
    std::string FLastOperationInfo;
};

// The audio buffer the run thread plays from: the address of its first byte, keeping
// whatever holds the memory alive. AudioBufferStart makes one from a byte vector.
using TAudioBufferStart = std::shared_ptr<uint8_t>;
inline TAudioBufferStart AudioBufferStart(const std::shared_ptr<std::vector<uint8_t>>& ABuffer)
{
    return ABuffer ? TAudioBufferStart(ABuffer, ABuffer->data()) : TAudioBufferStart();
}

// Created by the host, started at once, driven through the proxy, and told to end with
// CmdTerminate. The host then joins it (WaitForEnd) before it frees anything the thread
// uses. The proxy, the audio binding and the audio buffer are shared with the host, so
// that a thread that does not end in time can be let go without ever using freed memory.
class TRunThread {
public:
    TRunThread(std::shared_ptr<TRunThreadCommandProxy> ACommandProxy, const std::string& AWorkDirectory,
               const std::string& AShaderSourceFilename, uintptr_t AVisualsWindowHandle,
               std::shared_ptr<TAudioDLL> AAudioDLL, TAudioBufferStart AAudioBuffer,
               int32_t AAudioLengthSamples, bool ALoopEnabled, int32_t ALoopStartAudioPosition,
               int32_t ALoopEndAudioPosition);
    // Joins the thread if it has ended; a thread still running is detached (it keeps its
    // shared objects alive and frees its own on the way out). Destroying the object of a
    // thread that does not end in time is therefore safe; commands must not be sent to it
    // afterwards.
    ~TRunThread();
    TRunThread(const TRunThread&) = delete;
    TRunThread& operator=(const TRunThread&) = delete;

    // Starts the OS thread (4 MiB stack) running the thread body; a second call does nothing.
    // Raises Exception when the system cannot create the thread.
    void Start();
    // True when the thread body has returned within ATimeout (the thread is then joined),
    // or when the thread was never started (nothing of it runs).
    bool WaitForEnd(std::chrono::milliseconds ATimeout);

    // Commands, executed on the run thread through the proxy. "value" commands carry their
    // argument in the bits of AData; the others get the address of a record or nullptr.
    void CmdSetTime(void* AData);                     // value: int32_t time in frames
    void CmdSetLoopEnabled(void* AData);              // value: bool
    void CmdSetLoopStartAudioPosition(void* AData);   // value: int32_t frames
    void CmdSetLoopEndAudioPosition(void* AData);     // value: int32_t frames
    void CmdStartPlaying(void* AData);                // TCommandResultRec*
    void CmdStopPlaying(void* AData);                 // TCommandResultRec*
    void CmdDrawFrame(void* AData);                   // TCommandResultRec*
    void CmdGetLastFrameResult(void* AData);          // TCommandResultRec*
    void CmdTerminate(void* AData);                   // unused
    void CmdSetRunParams(void* AData);                // TRunParamsRec*
    void CmdReloadShader(void* AData);                // TCommandResultRec*
    void CmdCopyFrameToBitmap(void* AData);           // TCoreImage*, Width and Height set
    void CmdCopyTextsBitmapToPaintBox(void* AData);   // TCoreImage*, Width and Height set: stretched copy
    void CmdGetTextsBitmapInfo(void* AData);          // const void** (the library's bitmap-info block)
    void CmdGetLastTextPtr(void* AData);              // const void**
    void CmdGetGLInfo(void* AData);                   // std::string*

    // Packs a value argument into AData and back.
    static void* ValueToData(int32_t AValue) { return reinterpret_cast<void*>(static_cast<intptr_t>(AValue)); }
    static int32_t DataToValue(void* AData) { return static_cast<int32_t>(reinterpret_cast<intptr_t>(AData)); }

private:
    // Everything the thread body uses. The body holds it too, so that a thread that is let
    // go (detached) keeps it alive until it has ended, whatever becomes of this object.
    class TState;
    std::shared_ptr<TState> FState;
    void* FThread = nullptr; // the platform's thread handle once started
    bool FThreadReleased = false; // joined or detached
};
