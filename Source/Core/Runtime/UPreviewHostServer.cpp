/*
 * Serves the studio's requests inside the host process, one at a time, until the socket fails or a
 * quit request has been answered. Each well-formed request is dispatched by kind; it either works
 * on the audio library and its buffer directly or goes as a synchronous command through a proxy to
 * the run thread. The run thread uses both the library and the mapped buffer, so it is ended
 * before either is replaced. Between requests the loop publishes whether the renderer has
 * finished, while the proxy is given the status fields for time and frame time.
 */
#include "Runtime/UPreviewHostServer.h"

#include "Common/UExceptions.h"
#include "Platform/PlatformThread.h"
#include "Runtime/UAudioDLL.h"
#include "Runtime/UPreviewHostProtocol.h"
#include "Runtime/URunThread.h"

#include <chrono>
#include <cstring>
#include <memory>

namespace {

// How often the loop looks at the renderer while no request comes.
constexpr int IDLE_POLL_MILLISECONDS = 5;

// A mapping of shared memory, unmapped with the object.
class TMapping {
public:
    // Does not take over the handle: Run closes it once the request is done, while the audio
    // mapping stays in use.
    TMapping(Platform::TSystemHandle AHandle, size_t ASize)
        : FSize(ASize), FAddress(static_cast<uint8_t*>(Platform::MapSharedMemory(AHandle, ASize, true)))
    {
    }
    ~TMapping() { Platform::UnmapSharedMemory(FAddress, FSize); }
    TMapping(const TMapping&) = delete;
    TMapping& operator=(const TMapping&) = delete;
    uint8_t* Address() const { return FAddress; }
    size_t Size() const { return FSize; }

private:
    size_t FSize;
    uint8_t* FAddress;
};

// Holds what lasts from one request to the next. FRunThread is declared last, so it is destroyed
// before the proxy, buffer and library it was given.
class TPreviewHostServer {
public:
    TPreviewHostServer(Platform::TSystemHandle ASocket, TPreviewHostStatus& AStatus, uint32_t ATimeoutMilliseconds)
        : FSocket(ASocket), FStatus(AStatus), FTimeoutMilliseconds(ATimeoutMilliseconds)
    {
    }
    int Run();

private:
    void Execute(const TPreviewHostMessage& ARequest, Platform::TSystemHandle AHandle, TPreviewHostMessage& AReply,
                 Platform::TSystemHandle& AReplyHandle);
    void LoadAudio(const TPreviewHostMessage& ARequest, TPreviewHostMessage& AReply);
    void StartRendering(const TPreviewHostMessage& ARequest, Platform::TSystemHandle AHandle);
    void KillRenderer();
    void StartRunThread(const TPreviewHostMessage& ARequest);
    void EndRunThread();
    void RunCommand(const TPreviewHostMessage& ARequest, TPreviewHostMessage& AReply,
                    Platform::TSystemHandle& AReplyHandle);
    TThreadCommadQueueResult Send(void (TRunThread::*ACommand)(void*), void* AData);
    static Platform::TSystemHandle PictureToSharedMemory(const TCoreImage& AImage);
    // A library object whose Load failed counts as no library, so callers need only test for null
    // before using its functions.
    TAudioDLL* Audio() const { return FAudioDLL && FAudioDLL->GetLoaded() ? FAudioDLL.get() : nullptr; }
    void PublishRendering();

    Platform::TSystemHandle FSocket;
    TPreviewHostStatus& FStatus;
    uint32_t FTimeoutMilliseconds;
    std::shared_ptr<TAudioDLL> FAudioDLL;
    // Path FAudioDLL was created for; a request with another path replaces the library.
    std::string FAudioPath;
    // Shared with the run thread, which receives it together with the start address.
    std::shared_ptr<TMapping> FAudioBuffer;
    // Number the studio gave the mapped buffer, -1 before the first one. An equal number in a
    // request means the existing mapping can be kept.
    int64_t FAudioBufferGeneration = -1;
    std::shared_ptr<TRunThreadCommandProxy> FProxy;
    std::unique_ptr<TRunThread> FRunThread;
};

// Returns 0 however the loop ends. The short receive timeout keeps the renderer status fresh while
// idle; during a long request it is not updated.
int TPreviewHostServer::Run()
{
    for (;;) {
        std::string bytes;
        Platform::TSystemHandle handle = -1;
        const auto received = Platform::ReceiveMessage(FSocket, bytes, handle, IDLE_POLL_MILLISECONDS,
                                                       PREVIEW_HOST_MAX_MESSAGE);
        PublishRendering();
        if (received == Platform::TReceiveResult::TimedOut)
            continue;
        if (received != Platform::TReceiveResult::Received)
            break; // the studio has gone
        TPreviewHostMessage request;
        TPreviewHostMessage reply;
        Platform::TSystemHandle replyHandle = -1;
        if (!DeserialisePreviewHostMessage(bytes, request)) {
            // Execute is not reached on this path, so a handle that came with the bad message is
            // released here.
            Platform::CloseSystemHandle(handle);
            reply.QueueResult = tcqSomeUnknownThing;
            reply.Info = "The preview host received a malformed request.";
        } else {
            reply.Kind = request.Kind;
            reply.Command = request.Command;
            // The command is stored before the kind, because a nonzero kind marks an operation in
            // progress: a reader that sees the new kind also finds its command. Afterwards only
            // the kind is cleared.
            FStatus.OperationCommand.store(request.Command);
            FStatus.OperationKind.store(request.Kind);
            try {
                Execute(request, handle, reply, replyHandle);
            } catch (const std::exception& error) {
                // QueueResult is still tcqOK from the start of Execute, so the studio sees a
                // request that was carried out but failed, with the message in Info and the
                // exception's class name in Texts[0].
                reply.Result = false;
                reply.Info = error.what();
                reply.Texts[0] = ExceptionClassName(error);
            }
            Platform::CloseSystemHandle(handle);
            FStatus.OperationKind.store(0);
        }
        const bool sent = Platform::SendMessage(FSocket, SerialisePreviewHostMessage(reply), replyHandle);
        Platform::CloseSystemHandle(replyHandle);
        // Quit is tested after sending, so the studio still gets its reply. A malformed request
        // leaves Kind at 0 and the loop goes on.
        if (!sent || request.Kind == phrQuit)
            break;
    }
    // Does nothing after a quit request, which has ended the thread already; it matters when the
    // studio has gone. The library is released afterwards because the run thread was given it too.
    EndRunThread();
    FAudioDLL.reset();
    return 0;
}

// Without a loaded library the flag is 0, so loading another one does not inherit an old finished
// state.
void TPreviewHostServer::PublishRendering()
{
    TAudioDLL* audio = Audio();
    const bool finished =
        audio != nullptr && Platform::IsRendererHandleSignalled(audio->FGetAudioRendererThreadHandle());
    FStatus.RenderingFinished.store(finished ? 1 : 0);
}

void TPreviewHostServer::Execute(const TPreviewHostMessage& ARequest, Platform::TSystemHandle AHandle,
                                 TPreviewHostMessage& AReply, Platform::TSystemHandle& AReplyHandle)
{
    // Success is the default; handlers change it or throw, and Run turns the exception into a
    // failed reply.
    AReply.QueueResult = tcqOK;
    AReply.Result = true;
    switch (ARequest.Kind) {
    case phrLoadAudio:
        LoadAudio(ARequest, AReply);
        break;
    case phrStartRendering:
        StartRendering(ARequest, AHandle);
        break;
    case phrKillRenderer:
        KillRenderer();
        break;
    case phrStartRunThread:
        StartRunThread(ARequest);
        break;
    case phrEndRunThread:
    case phrQuit:
        EndRunThread();
        break;
    case phrRunCommand:
        RunCommand(ARequest, AReply, AReplyHandle);
        break;
    default:
        AReply.QueueResult = tcqSomeUnknownThing;
        AReply.Result = false;
        AReply.Info = "The preview host does not know request " + std::to_string(ARequest.Kind) + ".";
    }
}

// Asking again for the same path reuses the library and just reads its figures. If Load throws,
// the object and path stay, so a repeated request tries Load again.
void TPreviewHostServer::LoadAudio(const TPreviewHostMessage& ARequest, TPreviewHostMessage& AReply)
{
    if (!FAudioDLL || FAudioPath != ARequest.Texts[0]) {
        EndRunThread();
        FAudioDLL = std::make_shared<TAudioDLL>(ARequest.Texts[0]);
        FAudioPath = ARequest.Texts[0];
    }
    if (!FAudioDLL->GetLoaded())
        FAudioDLL->Load();
    AReply.Values[0] = FAudioDLL->FGetMusicLengthSamples();
    AReply.Values[1] = FAudioDLL->FGetMusicSampleRate();
    AReply.Number = FAudioDLL->FGetMusicBpm();
}

// Frames are 4 bytes long. For a new buffer of 4000 bytes, a delay of 250 frames is 1000 bytes and
// fits, while 1001 frames would be 4004 bytes and is refused.
void TPreviewHostServer::StartRendering(const TPreviewHostMessage& ARequest, Platform::TSystemHandle AHandle)
{
    TAudioDLL* audio = Audio();
    if (audio == nullptr)
        throw Exception("The audio library is not loaded.");
    const int64_t bytes = ARequest.Values[0];
    const int64_t delayFrames = ARequest.Values[1];
    if (ARequest.Values[2] != FAudioBufferGeneration) {
        if (bytes <= 0 || delayFrames < 0 || delayFrames * 4 > bytes || AHandle < 0 ||
            !Platform::SharedMemoryIsSafeToMap(AHandle, static_cast<size_t>(bytes)))
            throw Exception("The audio buffer handed to the preview host is not usable.");
        // Nothing may go on using the old buffer.
        EndRunThread();
        // A handle of 0 means that no renderer exists. The renderer writes into the old mapping,
        // so it has to stop before that is replaced.
        if (audio->FGetAudioRendererThreadHandle() != 0)
            audio->FKillAudioRendererThread();
        FAudioBuffer = std::make_shared<TMapping>(AHandle, static_cast<size_t>(bytes));
        // Stored last: if creating the mapping throws, the old number remains and the next request
        // tries the new buffer again.
        FAudioBufferGeneration = ARequest.Values[2];
    }
    // Set even when the buffer is unchanged, because the library may have been replaced since. A
    // delay of 250 frames puts the start at byte 1000.
    audio->FSetRenderedAudioBufferPtr(FAudioBuffer->Address() + static_cast<size_t>(delayFrames) * 4);
    if (audio->FGetAudioRendererThreadHandle() == 0)
        audio->FStartAudioRendererThread();
}

void TPreviewHostServer::KillRenderer()
{
    if (TAudioDLL* audio = Audio(); audio != nullptr && audio->FGetAudioRendererThreadHandle() != 0)
        audio->FKillAudioRendererThread();
}

// Replaces a running thread and gives the new one a fresh proxy, so a crash recorded by the old
// proxy does not carry over.
void TPreviewHostServer::StartRunThread(const TPreviewHostMessage& ARequest)
{
    EndRunThread();
    FProxy = std::make_shared<TRunThreadCommandProxy>(FTimeoutMilliseconds);
    FProxy->PublishInto(&FStatus.Time, &FStatus.AverageFrameTimeMs);
    const TAudioBufferStart buffer = FAudioBuffer ? TAudioBufferStart(FAudioBuffer, FAudioBuffer->Address())
                                                  : TAudioBufferStart();
    // Limits the frame count to what the mapping holds: with 4000 bytes, a request for 1500 frames
    // becomes 1000. Without a buffer the count is 0.
    const int64_t bufferFrames = FAudioBuffer ? std::min<int64_t>(ARequest.Values[1], FAudioBuffer->Size() / 4) : 0;
    FRunThread = std::make_unique<TRunThread>(FProxy, ARequest.Texts[0], ARequest.Texts[1],
                                              static_cast<uintptr_t>(ARequest.Values[0]), FAudioDLL, buffer,
                                              static_cast<int32_t>(bufferFrames), ARequest.Values[2] != 0,
                                              static_cast<int32_t>(ARequest.Values[3]),
                                              static_cast<int32_t>(ARequest.Values[4]));
    FRunThread->Start();
}

// May be called with no thread running. A thread the proxy reports as crashed is not sent the
// terminate command, only waited for.
void TPreviewHostServer::EndRunThread()
{
    if (!FRunThread)
        return;
    if (!FProxy->GetThreadCrashed())
        Send(&TRunThread::CmdTerminate, nullptr);
    FRunThread->WaitForEnd(std::chrono::milliseconds(FTimeoutMilliseconds));
    FRunThread.reset();
    FProxy.reset();
    // A thread ended while playing gets no stop command, so the flag is cleared here.
    FStatus.Playing.store(0);
}

// Wraps a TRunThread method in a callable for the proxy. FRunThread and FProxy must both exist;
// they are created and dropped together.
TThreadCommadQueueResult TPreviewHostServer::Send(void (TRunThread::*ACommand)(void*), void* AData)
{
    TRunThread* thread = FRunThread.get();
    return FProxy->ExecuteCommandFuncSync([thread, ACommand](void* AArgument) { (thread->*ACommand)(AArgument); },
                                          AData);
}

// The caller owns the returned handle; Run closes it after sending the reply. At 4 bytes a pixel,
// 640 by 480 pixels need 1228800 bytes.
Platform::TSystemHandle TPreviewHostServer::PictureToSharedMemory(const TCoreImage& AImage)
{
    const size_t bytes = AImage.Pixels.size() * sizeof(uint32_t);
    const Platform::TSystemHandle handle = Platform::CreateSharedMemory("IntroforgerPicture", bytes, true);
    try {
        TMapping mapping(handle, bytes);
        if (bytes > 0)
            std::memcpy(mapping.Address(), AImage.Pixels.data(), bytes);
    } catch (...) {
        // The handle has not reached the caller yet, so it would leak if it were not closed here.
        Platform::CloseSystemHandle(handle);
        throw;
    }
    return handle;
}

// Keeps two outcomes apart: queued says how the exchange with the run thread went, result what the
// command itself reported.
void TPreviewHostServer::RunCommand(const TPreviewHostMessage& ARequest, TPreviewHostMessage& AReply,
                                    Platform::TSystemHandle& AReplyHandle)
{
    if (!FRunThread) {
        AReply.QueueResult = tcqSomeUnknownThing;
        AReply.Result = false;
        AReply.Info = "The preview host has no run thread.";
        return;
    }
    const int32_t value = static_cast<int32_t>(ARequest.Values[0]);
    TCommandResultRec result;
    TThreadCommadQueueResult queued = tcqOK;
    switch (ARequest.Command) {
    case phcSetTime:
        queued = Send(&TRunThread::CmdSetTime, TRunThread::ValueToData(value));
        break;
    case phcSetLoopEnabled:
        queued = Send(&TRunThread::CmdSetLoopEnabled, TRunThread::ValueToData(value));
        break;
    case phcSetLoopStartAudioPosition:
        queued = Send(&TRunThread::CmdSetLoopStartAudioPosition, TRunThread::ValueToData(value));
        break;
    case phcSetLoopEndAudioPosition:
        queued = Send(&TRunThread::CmdSetLoopEndAudioPosition, TRunThread::ValueToData(value));
        break;
    case phcStartPlaying:
        queued = Send(&TRunThread::CmdStartPlaying, &result);
        // An answered command may still report failure, so both outcomes must be good before the
        // status shows playing.
        if (queued == tcqOK && result.Result)
            FStatus.Playing.store(1);
        break;
    case phcStopPlaying:
        queued = Send(&TRunThread::CmdStopPlaying, &result);
        FStatus.Playing.store(0);
        break;
    case phcDrawFrame:
        queued = Send(&TRunThread::CmdDrawFrame, &result);
        break;
    case phcGetLastFrameResult:
        queued = Send(&TRunThread::CmdGetLastFrameResult, &result);
        break;
    case phcSetRunParams: {
        TRunParamsRec params {ARequest.Texts[0]};
        queued = Send(&TRunThread::CmdSetRunParams, &params);
        break;
    }
    case phcReloadShader:
        queued = Send(&TRunThread::CmdReloadShader, &result);
        break;
    case phcCopyFrameToBitmap:
    case phcCopyTextsBitmapToPaintBox: {
        TCoreImage image;
        image.Width = static_cast<int32_t>(ARequest.Values[0]);
        image.Height = static_cast<int32_t>(ARequest.Values[1]);
        queued = Send(ARequest.Command == phcCopyFrameToBitmap ? &TRunThread::CmdCopyFrameToBitmap
                                                               : &TRunThread::CmdCopyTextsBitmapToPaintBox,
                      &image);
        // Size and handle are filled in only when the thread has completed the copy. Width and
        // height come from the image after the command, not from the request.
        if (queued == tcqOK) {
            AReply.Values[0] = image.Width;
            AReply.Values[1] = image.Height;
            AReply.Values[2] = static_cast<int64_t>(image.Pixels.size());
            AReplyHandle = PictureToSharedMemory(image);
        }
        // Picture commands fill no result record, so QueueResult alone tells whether there is a
        // picture.
        result.Result = true;
        break;
    }
    case phcGetTextsBitmapInfo:
    case phcGetLastTextPtr: {
        // The library's own memory is copied here: its addresses mean nothing to the studio.
        const void* address = nullptr;
        const bool info = ARequest.Command == phcGetTextsBitmapInfo;
        queued = Send(info ? &TRunThread::CmdGetTextsBitmapInfo : &TRunThread::CmdGetLastTextPtr, &address);
        result.Result = address != nullptr;
        // The info block is copied by its fixed size because it may contain zero bytes; the text
        // is copied up to its terminating zero.
        if (queued == tcqOK && address != nullptr)
            AReply.Texts[1] = info ? std::string(static_cast<const char*>(address), sizeof(TTestingLibraryBitmapInfo))
                                   : std::string(static_cast<const char*>(address));
        break;
    }
    case phcGetGLInfo:
        // The command writes straight into the reply's text, so nothing is left to copy
        // afterwards.
        queued = Send(&TRunThread::CmdGetGLInfo, &AReply.Texts[1]);
        result.Result = true;
        break;
    default:
        queued = tcqSomeUnknownThing;
        result.Info = "The preview host does not know command " + std::to_string(ARequest.Command) + ".";
    }
    AReply.QueueResult = queued;
    AReply.Result = result.Result;
    // After a crash the proxy's account replaces the command's own message, which the thread may
    // never have written.
    AReply.Info = queued == tcqThreadCrashed ? FProxy->GetCrashInfo() : result.Info;
}

} // namespace

// Returns 2 without serving any request when the status memory fails the check for the block's
// size. The mapping is declared before the server, so it outlives the reference the server holds
// to it.
int RunPreviewHost(Platform::TSystemHandle ASocket, Platform::TSystemHandle AStatus,
                   uint32_t ACommandTimeoutMilliseconds)
{
    if (!Platform::SharedMemoryIsSafeToMap(AStatus, sizeof(TPreviewHostStatus)))
        return 2;
    TMapping status(AStatus, sizeof(TPreviewHostStatus));
    TPreviewHostServer server(ASocket, *reinterpret_cast<TPreviewHostStatus*>(status.Address()),
                              ACommandTimeoutMilliseconds);
    return server.Run();
}
