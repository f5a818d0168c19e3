/*
 * Starts a helper process, exchanges one request and one reply at a time with it over a socket,
 * and turns its end into a readable text. A status block in shared memory, written by the host and
 * mapped here for reading, tells what it was doing when no request is at hand. FEnded is the state
 * that all paths share: once set, requests are refused, and FCrashInfo holds the reason. A host
 * that misses the time limit or breaks the protocol is killed, never reused.
 */
#include "Runtime/UPreviewHost.h"

#include "Common/UExceptions.h"

#include <atomic>
#include <cstdlib>

namespace {

// How long an ending host is given to go by itself before it is killed.
constexpr int HOST_END_GRACE_MILLISECONDS = 2000;

// A segmentation fault, an abort or a division fault must end the host with its signal, so
// that the studio can name it: sanitizer runtimes would otherwise catch these and exit
// with a status of their own.
const char* const SANITIZER_SIGNAL_OPTIONS = "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0";

std::string SanitizerEnvironment()
{
    // Options already set come first and ours last, because the sanitizer lets a later setting
    // win: "detect_leaks=0" becomes "ASAN_OPTIONS=detect_leaks=0:handle_segv=0:" and so on.
    const char* given = std::getenv("ASAN_OPTIONS");
    const std::string options = given != nullptr && given[0] != '\0' ? std::string(given) + ":" : std::string();
    return "ASAN_OPTIONS=" + options + SANITIZER_SIGNAL_OPTIONS;
}

// Counts up for the whole process, so two buffers get different generations even when one replaces
// the other; atomic, so buffers may be created on several threads.
std::atomic<int64_t> NextBufferGeneration {1};

const char* const JAMMED_CAUSE =
    "Likely cause: shader or library code that does not return (an endless loop in the shader or in the testing "
    "libraries).";

// "15" for 15000 ms, "0.3" for 300 ms.
std::string SecondsText(uint32_t AMilliseconds)
{
    std::string text = std::to_string(AMilliseconds / 1000);
    // Tenths are cut, not rounded: 1250 ms gives "1.2".
    if (AMilliseconds % 1000 != 0)
        text += "." + std::to_string(AMilliseconds % 1000 / 100);
    return text;
}

} // namespace

// --- TSharedAudioBuffer ---

TSharedAudioBuffer::TSharedAudioBuffer(size_t ASizeBytes)
    : FSize(ASizeBytes),
      FHandle(Platform::CreateSharedMemory("IntroforgerAudioBuffer", ASizeBytes, true)),
      FData(nullptr),
      FGeneration(NextBufferGeneration++)
{
    // A constructor that throws gets no destructor call, so the handle has to be closed here.
    try {
        FData = static_cast<const uint8_t*>(Platform::MapSharedMemory(FHandle, FSize, false));
    } catch (...) {
        Platform::CloseSystemHandle(FHandle);
        throw;
    }
}

TSharedAudioBuffer::~TSharedAudioBuffer()
{
    Platform::UnmapSharedMemory(const_cast<uint8_t*>(FData), FSize);
    Platform::CloseSystemHandle(FHandle);
}

// --- TPreviewHost ---

TPreviewHost::TPreviewHost(const std::string& AProgram, uint32_t ATimeoutMilliseconds)
    : FTimeoutMilliseconds(ATimeoutMilliseconds)
{
    FStatusHandle = Platform::CreateSharedMemory("IntroforgerPreviewStatus", sizeof(TPreviewHostStatus), true);
    try {
        FStatus = static_cast<TPreviewHostStatus*>(
            Platform::MapSharedMemory(FStatusHandle, sizeof(TPreviewHostStatus), false));
        // The host waits longer for its run thread than this side waits for the host, so that
        // a jammed run thread meets this side's time limit first.
        const uint64_t hostTimeout = 2 * uint64_t(FTimeoutMilliseconds) + HOST_END_GRACE_MILLISECONDS;
        // With a limit of 15000 ms the host is told 32000. The limit is widened to 64 bits before
        // doubling, so a large value cannot wrap.
        FProcess = Platform::StartHelperProcess(
            AProgram, {AProgram, std::to_string(Platform::CurrentProcessId()), std::to_string(hostTimeout)},
            {SanitizerEnvironment()}, FStatusHandle);
    } catch (...) {
        Platform::UnmapSharedMemory(FStatus, sizeof(TPreviewHostStatus));
        Platform::CloseSystemHandle(FStatusHandle);
        throw;
    }
}

TPreviewHost::~TPreviewHost()
{
    // A host that has ended was already collected or killed, so only a live one is asked to quit.
    if (!FEnded) {
        TPreviewHostMessage quit;
        quit.Kind = phrQuit;
        std::string reply;
        Platform::TSystemHandle handle = -1;
        if (Platform::SendMessage(FProcess.Socket, SerialisePreviewHostMessage(quit))) {
            // The content of the reply does not matter; waiting for it gives the host time to
            // finish. With the wait for its end below, closing can take about 4 seconds before the
            // kill.
            Platform::ReceiveMessage(FProcess.Socket, reply, handle, HOST_END_GRACE_MILLISECONDS,
                                     PREVIEW_HOST_MAX_MESSAGE);
            Platform::CloseSystemHandle(handle);
        }
        if (!Platform::WaitForHelperEnd(FProcess.ProcessId, HOST_END_GRACE_MILLISECONDS).Ended)
            Platform::KillHelper(FProcess.ProcessId);
    }
    Platform::CloseSystemHandle(FProcess.Socket);
    Platform::UnmapSharedMemory(FStatus, sizeof(TPreviewHostStatus));
    Platform::CloseSystemHandle(FStatusHandle);
}

std::string TPreviewHost::CurrentOperation(const TPreviewHostMessage* ARequest) const
{
    // A request in hand is preferred to the status block, which is read only when the caller has
    // none, as in CheckAlive. Kind 0 there means that no request is running.
    const int32_t kind = ARequest != nullptr ? ARequest->Kind : FStatus->OperationKind.load();
    const int32_t command = ARequest != nullptr ? ARequest->Command : FStatus->OperationCommand.load();
    std::string text = kind != 0 ? PreviewHostOperationName(kind, command) : "no request";
    if (FStatus->Playing.load() == 1)
        text += ", while playing (the run thread draws frames on its own)";
    return text;
}

void TPreviewHost::Ended(const Platform::THelperEnd& AEnd, const std::string& AOperation)
{
    FEnded = true;
    // The signal is tested first, since an exit code means something only for a process that ended
    // by itself.
    if (AEnd.Signal != 0)
        FCrashInfo = "EPreviewHostCrashed: the preview host crashed with " + Platform::SignalDescription(AEnd.Signal) +
                     " in " + AOperation + ".";
    else if (AEnd.ExitCode == PREVIEW_HOST_EXIT_WINDOW_SYSTEM_LOST)
        FCrashInfo = "EPreviewHostCrashed: the preview host lost its connection to the X server in " + AOperation + ".";
    else
        FCrashInfo = "EPreviewHostCrashed: the preview host exited with code " + std::to_string(AEnd.ExitCode) +
                     " in " + AOperation + ".";
}

void TPreviewHost::Abandon(const std::string& AReason)
{
    // The first reason stays: a host that has already ended keeps its crash text.
    if (FEnded)
        return;
    FEnded = true;
    Platform::KillHelper(FProcess.ProcessId);
    FCrashInfo = AReason;
}

void TPreviewHost::Fail(const std::string& AText)
{
    FEnded = true;
    Platform::KillHelper(FProcess.ProcessId);
    FCrashInfo = "EPreviewHostCrashed: " + AText;
}

bool TPreviewHost::CheckAlive()
{
    if (FEnded)
        return false;
    // A wait of 0 ms makes this a poll. An end found here is recorded at once, so the next call
    // returns early and does not wait for the same process again.
    const Platform::THelperEnd end = Platform::WaitForHelperEnd(FProcess.ProcessId, 0);
    if (end.Ended)
        Ended(end, CurrentOperation(nullptr));
    return !FEnded;
}

// Sends one request and blocks until its reply, the time limit or the end of the host. Any result
// except tcqOK leaves FEnded set, so later requests return tcqThreadCrashed without touching the
// socket.
TThreadCommadQueueResult TPreviewHost::Request(const TPreviewHostMessage& ARequest, TPreviewHostMessage& AReply,
                                               Platform::TSystemHandle AHandle, Platform::TSystemHandle* AReplyHandle)
{
    // Set before the first return, so the caller finds -1 after every failure.
    if (AReplyHandle != nullptr)
        *AReplyHandle = -1;
    if (FEnded)
        return tcqThreadCrashed;
    const std::string operation = PreviewHostOperationName(ARequest.Kind, ARequest.Command);
    // Used when the socket fails in either direction. The host gets 2000 ms to end by itself, so
    // that its own signal or exit code is reported; after that it is killed, and the result of the
    // kill is reported instead.
    auto collect = [&] {
        // The host is going: its end tells why.
        Platform::THelperEnd end = Platform::WaitForHelperEnd(FProcess.ProcessId, HOST_END_GRACE_MILLISECONDS);
        if (!end.Ended)
            end = Platform::KillHelper(FProcess.ProcessId);
        Ended(end, CurrentOperation(&ARequest));
        return tcqThreadCrashed;
    };
    if (!Platform::SendMessage(FProcess.Socket, SerialisePreviewHostMessage(ARequest), AHandle))
        return collect();

    std::string bytes;
    Platform::TSystemHandle handle = -1;
    switch (Platform::ReceiveMessage(FProcess.Socket, bytes, handle, static_cast<int>(FTimeoutMilliseconds),
                                     PREVIEW_HOST_MAX_MESSAGE)) {
    case Platform::TReceiveResult::Received:
        break;
    case Platform::TReceiveResult::TimedOut:
        // The operation text is built before Abandon kills the host. Only this call returns
        // tcqTimeout.
        Abandon("The preview host did not finish " + CurrentOperation(&ARequest) + " within " +
                SecondsText(FTimeoutMilliseconds) + " s, so it was ended. " + JAMMED_CAUSE);
        return tcqTimeout;
    case Platform::TReceiveResult::Closed:
        return collect();
    case Platform::TReceiveResult::Malformed:
        Fail("the preview host sent a reply that is too long to " + operation + ".");
        return tcqThreadCrashed;
    }
    // A reply must repeat the kind and command of its request; otherwise the two sides are out of
    // step and no later reply could be matched.
    if (!DeserialisePreviewHostMessage(bytes, AReply) || AReply.Kind != ARequest.Kind ||
        AReply.Command != ARequest.Command) {
        // The caller never sees this handle, so it is closed here.
        Platform::CloseSystemHandle(handle);
        Fail("the preview host sent a malformed reply to " + operation + ".");
        return tcqThreadCrashed;
    }
    // Ownership of a received handle passes to a caller that asked for it; otherwise it is closed,
    // so that it does not leak.
    if (AReplyHandle != nullptr)
        *AReplyHandle = handle;
    else
        Platform::CloseSystemHandle(handle);
    return tcqOK;
}
