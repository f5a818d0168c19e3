// The engine's side of the testing libraries and playback. The libraries run in the
// preview host process; every call into them is a request to it.

#include "Common/UExceptions.h"
#include "Common/UFileSystem.h"
#include "Common/UStringHelpers.h"
#include "Engine/UEngine.h"
#include "Engine/UVariableNames.h"
#include "Runtime/TestingLibraryContract.h"
#include "Runtime/UPreviewHost.h"
#include "Runtime/URunThread.h"
#include "Runtime/UTestingLibraryFiles.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

bool IsFile(const std::string& APath)
{
    std::error_code error;
    return std::filesystem::is_regular_file(APath, error);
}

} // namespace

// Picks the host program in three steps: a non-empty environment variable wins, then an executable
// in the given program folder, then the folder of the running program. The last one is returned
// without a check, so a missing host shows up when it is started.
std::string PreviewHostProgram(const std::string& AProgramPath)
{
    if (const char* given = std::getenv(PREVIEW_HOST_ENVIRONMENT_VARIABLE); given != nullptr && given[0] != '\0')
        return given;
    const std::string inProgramFolder = AProgramPath + PREVIEW_HOST_PROGRAM_NAME;
    // With an empty path the bare program name would be looked up in the current directory, so
    // that case is skipped.
    if (!AProgramPath.empty() && Platform::IsExecutableFile(inProgramFolder))
        return inProgramFolder;
    return RunningProgramFolder() + PREVIEW_HOST_PROGRAM_NAME;
}

// ---- The preview host -----------------------------------------------------------------

void TEngine::CheckPreviewHost()
{
    if (FPreviewHost && FPreviewHost->GetWorking())
        return;
    // A host that no longer works is dropped first, which clears the flags for its run thread and
    // loaded library, so neither is taken to exist in the new process.
    ForgetPreviewHost();
    FPreviewHost = std::make_unique<TPreviewHost>(PreviewHostProgram(FProgramPath), FCommandTimeoutMilliseconds);
}

void TEngine::ForgetPreviewHost()
{
    // The time can be read only while the host object exists. Keeping it lets
    // GetCurrentAudioPosition answer after a crash.
    if (FPreviewHost && FRunThreadStarted)
        FLastKnownTime = FPreviewHost->GetTime();
    FPreviewHost.reset();
    // Both flags describe things inside the host process, so they must fall together with it.
    FRunThreadStarted = false;
    FAudioLoaded = false;
}

bool TEngine::GetPreviewHostRunning() const
{
    return FPreviewHost && FPreviewHost->GetWorking();
}

// Having no host counts as alive, since nothing has crashed. A dead host is reported through
// CheckThreadCommand, which also forgets it, so the same crash is not reported again on the next
// call.
bool TEngine::CheckPreviewHostAlive()
{
    if (!FPreviewHost || FPreviewHost->CheckAlive())
        return true;
    FPreviewHostCrashInfo = FPreviewHost->GetCrashInfo();
    CheckThreadCommand(tcqThreadCrashed);
    return false;
}

// Two results are folded into one here: whether the host answered at all, and how its run thread
// dealt with the request. The reply's own Result field, the answer of the called function, is left
// for the caller to check.
TThreadCommadQueueResult TEngine::SendRequest(const TPreviewHostMessage& ARequest, TPreviewHostMessage& AReply,
                                              Platform::TSystemHandle AHandle, Platform::TSystemHandle* AReplyHandle)
{
    if (!FPreviewHost)
        return tcqSomeUnknownThing;
    const TThreadCommadQueueResult result = FPreviewHost->Request(ARequest, AReply, AHandle, AReplyHandle);
    if (result != tcqOK) {
        FPreviewHostCrashInfo = FPreviewHost->GetCrashInfo();
        return result;
    }
    // This value is a plain number from another process, so the branches below accept it only
    // within the range of the enumeration.
    const auto queued = static_cast<TThreadCommadQueueResult>(AReply.QueueResult);
    if (queued == tcqThreadCrashed) {
        FPreviewHostCrashInfo = AReply.Info;
    } else if (queued == tcqTimeout) {
        // The host's run thread is jammed: the host goes with it.
        FPreviewHost->Abandon("The run thread of the preview host did not finish " +
                              PreviewHostOperationName(ARequest.Kind, ARequest.Command) +
                              ", so the host was ended. Likely cause: shader or library code that does not return.");
        // CheckThreadCommand adds this text to its timeout message and then forgets the host, as
        // it no longer works.
        FPreviewHostCrashInfo = FPreviewHost->GetCrashInfo();
    }
    else if (queued < tcqOK || queued > tcqSomeUnknownThing)
        return tcqSomeUnknownThing;
    return queued;
}

TThreadCommadQueueResult TEngine::SendCommand(TPreviewHostCommand ACommand, TPreviewHostMessage& AReply,
                                              int64_t AValue, int64_t AValue2, const std::string& AText,
                                              Platform::TSystemHandle* AReplyHandle)
{
    TPreviewHostMessage request;
    request.Kind = phrRunCommand;
    request.Command = ACommand;
    request.Values[0] = AValue;
    request.Values[1] = AValue2;
    request.Texts[0] = AText;
    // A handle of -1 means that none is sent along.
    return SendRequest(request, AReply, -1, AReplyHandle);
}

// For commands where it is enough to know that they were carried out; the reply, with its Result
// and Info, is dropped.
TThreadCommadQueueResult TEngine::SendCommand(TPreviewHostCommand ACommand, int64_t AValue)
{
    TPreviewHostMessage reply;
    return SendCommand(ACommand, reply, AValue);
}

// Ends only the thread. The host process and its loaded audio library remain, so a later Play need
// not load the library again.
void TEngine::EndRunThread()
{
    if (!FRunThreadStarted)
        return;
    if (GetPreviewHostRunning()) {
        TPreviewHostMessage request;
        request.Kind = phrEndRunThread;
        TPreviewHostMessage reply;
        CheckThreadCommand(SendRequest(request, reply));
    }
    // The host is tested again because a failed request may have made CheckThreadCommand forget
    // it; in that case the time was already saved there.
    if (FPreviewHost)
        FLastKnownTime = FPreviewHost->GetTime();
    FRunThreadStarted = false;
}

// Turns a queue result into true or false and logs failures. A crash, or a timeout that ended the
// host, also forgets the host. After false, callers must therefore expect FPreviewHost to be null
// and FRunThreadStarted to be false.
bool TEngine::CheckThreadCommand(TThreadCommadQueueResult AThreadCommandQueueResult)
{
    std::string error;
    switch (AThreadCommandQueueResult) {
    case tcqOK:
        return true;
    case tcqQueueEmpty:
        error = "Queue empty?!?! What";
        break;
    case tcqTimeout:
        error = "Command timeout! Thread is jammed?";
        // A timeout alone does not cost the host; it is forgotten only if it has stopped working.
        if (FPreviewHost && !FPreviewHost->GetWorking()) {
            error += " " + FPreviewHostCrashInfo;
            ForgetPreviewHost();
        }
        break;
    case tcqThreadCrashed:
        error = FPreviewHostCrashInfo;
        ForgetPreviewHost();
        break;
    default:
        error = "Some unknown situation.";
        break;
    }
    if (!error.empty())
        AddLogMessage("ERROR! Thread command failed. " + error);
    return false;
}

// ---- The audio library and buffer -----------------------------------------------------

void TEngine::RefreshAudioThings()
{
    FAudioDelayLength = StrToIntDef(Trim(GetEffectiveVariableValueInActiveConfig(CV_AUDIO_DELAY)), 0);
    if (FAudioDelayLength < 0) {
        // A negative delay would place the music before the buffer.
        AddLogMessage("Warning: " + std::string(CV_AUDIO_DELAY) + " must not be negative; using 0.");
        // The delay is later cast to an unsigned number for the buffer size, where a negative one
        // would turn into a huge length.
        FAudioDelayLength = 0;
    }
}

// Makes sure that a live host has the audio library loaded, building the library first if it is
// missing and automatic rebuild is on. It returns false if the build gives no file or the host
// fails, but throws if the host answers that the library would not load.
bool TEngine::CheckAudioDLLLoaded()
{
    const std::string path = FProjectDirectory + AudioTestingLibraryFileName();
    if (!IsFile(path) && GetAutoRebuild()) {
        RebuildDLLs();
        if (!IsFile(path)) {
            AddLogMessage("Error: could not build " + path);
            return false;
        }
    }
    if (FAudioLibraryPath.empty())
        FAudioLibraryPath = path;
    // The flag alone is not enough: it stays set when the host dies unnoticed, and the library has
    // to be loaded again into the new process.
    if (FAudioLoaded && GetPreviewHostRunning())
        return true;
    CheckPreviewHost();
    TPreviewHostMessage request;
    request.Kind = phrLoadAudio;
    request.Texts[0] = FAudioLibraryPath;
    TPreviewHostMessage reply;
    if (!CheckThreadCommand(SendRequest(request, reply)))
        return false;
    if (!reply.Result)
        throw Exception(reply.Info);
    FAudioLoaded = true;
    // The song values are kept on this side, so the getters below need no further request while
    // the library stays loaded.
    FMusicLengthSamples = static_cast<uint32_t>(reply.Values[0]);
    FMusicSampleRate = static_cast<uint32_t>(reply.Values[1]);
    FMusicBPM = reply.Number;
    return true;
}

bool TEngine::CheckAudioReady()
{
    return CheckAudioDLLLoaded();
}

// The music and its delay are counted in stereo frames, each with two mono samples: 1000 frames
// and a delay of 24 give 2048. The result is 0 until the audio library is loaded.
uint32_t TEngine::GetAllocatedAudioLengthInMonoSamples()
{
    if (!FAudioLoaded)
        return 0;
    return (FMusicLengthSamples + static_cast<uint32_t>(FAudioDelayLength)) * 2;
}

void TEngine::FreeAudioBuffer()
{
    // The sizes are cleared with the buffer, since StartAudioRendering judges by them whether a
    // buffer is big enough.
    FAudioBuffer.reset();
    FAudioBufferLengthSamples = 0;
    FAudioBufferAllocatedLengthBytes = 0;
}

const uint8_t* TEngine::GetAudioBuffer() const
{
    return FAudioBuffer ? FAudioBuffer->Data() : nullptr;
}

float TEngine::GetMusicBPM()
{
    if (CheckAudioDLLLoaded())
        return FMusicBPM;
    AddLogMessage("Cannot get 4klang music attributes.");
    return 0;
}

uint32_t TEngine::GetMusicLengthSamples()
{
    return CheckAudioDLLLoaded() ? FMusicLengthSamples : 0;
}

uint32_t TEngine::GetMusicSampleRate()
{
    return CheckAudioDLLLoaded() ? FMusicSampleRate : 0;
}

bool TEngine::GetAudioRendererHasEnded()
{
    // The order matters: CheckPreviewHostAlive may forget the host, so the flag and the pointer
    // are tested after it.
    return CheckPreviewHostAlive() && FAudioLoaded && FPreviewHost && FPreviewHost->GetRenderingFinished();
}

bool TEngine::GetAudioRenderingIsFinished()
{
    // Requires a run thread as well, so finished rendering is not reported here while nothing can
    // play it.
    return FRunThreadStarted && GetAudioRendererHasEnded();
}

// Gets a buffer that is large enough and asks the host to render the music into it. The settings
// are refreshed first because the delay is part of the size, and the library must be loaded before
// its length is known.
bool TEngine::StartAudioRendering()
{
    RefreshShaderFileName();
    RefreshAudioThings();
    if (!CheckAudioDLLLoaded())
        return false;

    // Converts mono samples back to frames, rounding up, at four bytes per frame: 2048 samples
    // make 1024 frames and 4096 bytes.
    const int64_t requiredFrames = (static_cast<int64_t>(GetAllocatedAudioLengthInMonoSamples()) + 1) / 2;
    const int64_t requiredBytes = requiredFrames * 4;
    if (FAudioBuffer && static_cast<int64_t>(FAudioBufferAllocatedLengthBytes) < requiredBytes) {
        // Nothing may go on using the old buffer: a paused run thread plays from it and the
        // library may still be rendering into it.
        EndRunThread();
        TPreviewHostMessage request;
        request.Kind = phrKillRenderer;
        TPreviewHostMessage reply;
        // If the renderer cannot be stopped, the method leaves with the old buffer still in place.
        if (!CheckThreadCommand(SendRequest(request, reply)))
            return false;
        FreeAudioBuffer();
    }
    if (!FAudioBuffer) {
        // The sizes are stored as 32-bit integers, which limits the buffer to 2147483647 bytes, or
        // 536870911 whole frames. The check stands before the allocation and the narrowing casts.
        if (requiredBytes > INT32_MAX)
            throw Exception("The music is too long for the audio buffer (" + std::to_string(requiredFrames) +
                            " frames).");
        FAudioBuffer = std::make_shared<TSharedAudioBuffer>(static_cast<size_t>(requiredBytes));
        FAudioBufferLengthSamples = static_cast<int32_t>(requiredFrames);
        FAudioBufferAllocatedLengthBytes = static_cast<int32_t>(requiredBytes);
    }
    TPreviewHostMessage request;
    request.Kind = phrStartRendering;
    request.Values[0] = FAudioBufferAllocatedLengthBytes;
    request.Values[1] = FAudioDelayLength;
    request.Values[2] = FAudioBuffer->Generation();
    TPreviewHostMessage reply;
    // The buffer is shared memory: its handle travels with the request, so the host writes into
    // the same pages the engine reads.
    if (!CheckThreadCommand(SendRequest(request, reply, FAudioBuffer->Handle())))
        return false;
    if (!reply.Result) {
        AddLogMessage("Error: " + reply.Info);
        return false;
    }
    return true;
}

// ---- Playback -------------------------------------------------------------------------

void TEngine::RaisePlaybackStateChanged(const std::string& ADescription)
{
    RaiseBuildEvent(OnPlaybackStateChanged, ADescription);
}

// Goes through audio, run thread, start, time and first frame, and stops at the first step that
// fails. It returns true only once a frame has been drawn. The state event is raised on every way
// out, including the early return and an exception, so listeners can update after a failure too.
bool TEngine::Play(int32_t AStartTime)
{
    bool started = false;
    try {
        if (!StartAudioRendering()) {
            AddLogMessage("Error: Cannot play, cannot get audio ready?");
            RaisePlaybackStateChanged("Playing");
            return false;
        }
        FRunning = true;
        // A paused run thread is used again; a new one is started only if there is none.
        bool threadReady = FRunThreadStarted;
        if (!threadReady) {
            TPreviewHostMessage request;
            request.Kind = phrStartRunThread;
            request.Values[0] = static_cast<int64_t>(FVisualsWindowHandle);
            request.Values[1] = FAudioBufferLengthSamples;
            // The loop setters send their values only to a running thread, so whatever was set
            // before has to go along with the start request.
            request.Values[2] = FLoopEnabled ? 1 : 0;
            request.Values[3] = FLoopStartAudioPosition;
            request.Values[4] = FLoopEndAudioPosition;
            request.Texts[0] = FProjectDirectory;
            request.Texts[1] = FShaderSourceFileName;
            TPreviewHostMessage reply;
            threadReady = CheckThreadCommand(SendRequest(request, reply));
            FRunThreadStarted = threadReady;
        }

        TPreviewHostMessage result;
        // "Failed badly" means that the host or its thread did not carry out the command. A
        // command that was carried out but reports an error in Result is handled in the next
        // branch, with the text from Info.
        if (!threadReady || !CheckThreadCommand(SendCommand(phcStartPlaying, result))) {
            AddLogMessage("Playing failed badly.");
        } else if (!result.Result) {
            AddLogMessage("Playing failed! Error: " + result.Info);
            HighlightShaderErrors(FShaderSourceFileName, result.Info);
        } else {
            HighlightShaderErrors(FShaderSourceFileName, "");
            // The time is set before the first frame is drawn, so that this frame shows the
            // requested position.
            if (!CheckThreadCommand(SendCommand(phcSetTime, AStartTime))) {
                AddLogMessage("SetTime failed badly.");
            } else {
                // The reply object is used a second time and still holds the success of the start
                // command, which must not pass for a drawn frame.
                result.Result = false;
                if (!CheckThreadCommand(SendCommand(phcDrawFrame, result))) {
                    AddLogMessage("DrawFrame failed badly.");
                } else if (!result.Result) {
                    AddLogMessage("DrawFrame failed! Error: " + result.Info);
                    HighlightShaderErrors(FShaderSourceFileName, result.Info);
                } else if (!result.Info.empty()) {
                    AddLogMessage(result.Info);
                    HighlightShaderErrors(FShaderSourceFileName, result.Info);
                    // Text in Info together with a good Result is a warning: it is logged and
                    // highlighted, but playback counts as started.
                    started = true;
                } else {
                    AddLogMessage("Success! Playback started without any warnings.");
                    HighlightShaderErrors(FShaderSourceFileName, "");
                    started = true;
                }
            }
        }
    } catch (...) {
        RaisePlaybackStateChanged("Playing");
        throw;
    }
    RaisePlaybackStateChanged("Playing");
    return started;
}

// Pauses playback and leaves the run thread alive, so Play can go on with it. The command is sent
// only if there is something to pause, but the state event is raised either way.
void TEngine::Stop()
{
    if (FRunning && FRunThreadStarted)
        CheckThreadCommand(SendCommand(phcStopPlaying));
    FRunning = false;
    RaisePlaybackStateChanged("Paused");
}

void TEngine::StopAndTerminateRunThread()
{
    // Playback is paused before its thread ends, so listeners see "Paused" and then "Stopped"; if
    // it was already paused, only "Stopped" follows.
    if (FRunning)
        Stop();
    EndRunThread();
    RaisePlaybackStateChanged("Stopped");
}

void TEngine::StopAndUnloadDLLs()
{
    StopAndTerminateRunThread();
    // The host goes first: it stops a renderer that writes into the buffer.
    ForgetPreviewHost();
    // Must follow ForgetPreviewHost, which may have just saved the host's time here. After an
    // unload the position is unknown, shown as -1.
    FLastKnownTime = -1;
    // With FKeepAudio set, the buffer outlives the unload, and StartAudioRendering uses it again
    // if it is still large enough.
    if (FAudioBuffer && !FKeepAudio)
        FreeAudioBuffer();
    RaisePlaybackStateChanged("");
}

void TEngine::SetAudioPosition(int32_t APosition)
{
    // This may load or even build the library. Without a run thread nothing more happens, and the
    // position is not remembered.
    if (!CheckAudioDLLLoaded())
        return;
    if (FRunThreadStarted)
        CheckThreadCommand(SendCommand(phcSetTime, APosition));
}

int32_t TEngine::GetCurrentAudioPosition() const
{
    // While a run thread exists the host's time is current; otherwise the value saved when the
    // thread or host went away is given.
    return FPreviewHost && FRunThreadStarted ? FPreviewHost->GetTime() : FLastKnownTime;
}

float TEngine::GetAverageFrameTimeMs() const
{
    return FPreviewHost && FRunThreadStarted ? FPreviewHost->GetAverageFrameTimeMs() : -1;
}

// ---- Time and loop --------------------------------------------------------------------

int32_t TEngine::ConvertMusicalTimeToAudioPosition(float AMusicalTime) const
{
    // The fraction is cut off towards zero: a time of 2.5 with a divider of 11025.5 gives
    // 27563.75, so position 27563.
    return static_cast<int32_t>(std::trunc(AMusicalTime * FTimeDivider));
}

float TEngine::ConvertAudioPositionToMusicalTime(int32_t AAudioPosition) const
{
    // The reverse of the conversion above, except for the fraction lost there. It needs a divider
    // other than zero, and positions above 16777216 may be rounded, as a float cannot hold each
    // integer beyond that.
    return static_cast<float>(AAudioPosition) / FTimeDivider;
}

void TEngine::SetTimeDivider(float AValue)
{
    if (AValue == FTimeDivider)
        return;
    FTimeDivider = AValue;
    // The loop keeps its musical times; its audio positions follow the new divider.
    FLoopStartAudioPosition = ConvertMusicalTimeToAudioPosition(FLoopStartMusicalTime);
    FLoopEndAudioPosition = ConvertMusicalTimeToAudioPosition(FLoopEndMusicalTime);
    // The end is sent only if the start went through, since a failed command may have cost the
    // host.
    if (FRunThreadStarted && CheckThreadCommand(SendCommand(phcSetLoopStartAudioPosition, FLoopStartAudioPosition)))
        CheckThreadCommand(SendCommand(phcSetLoopEndAudioPosition, FLoopEndAudioPosition));
}

void TEngine::SetLoopStartMusicalTime(float AValue)
{
    if (AValue == FLoopStartMusicalTime)
        return;
    // A negative start is raised to 0, so -3 is stored and sent as 0.
    FLoopStartMusicalTime = AValue < 0 ? 0 : AValue;
    FLoopStartAudioPosition = ConvertMusicalTimeToAudioPosition(FLoopStartMusicalTime);
    if (FRunThreadStarted)
        CheckThreadCommand(SendCommand(phcSetLoopStartAudioPosition, FLoopStartAudioPosition));
}

void TEngine::SetLoopEndMusicalTime(float AValue)
{
    if (AValue == FLoopEndMusicalTime)
        return;
    FLoopEndMusicalTime = AValue;
    FLoopEndAudioPosition = ConvertMusicalTimeToAudioPosition(FLoopEndMusicalTime);
    // Without a run thread the new end is just stored, and Play passes it on when it starts one.
    if (FRunThreadStarted)
        CheckThreadCommand(SendCommand(phcSetLoopEndAudioPosition, FLoopEndAudioPosition));
}

void TEngine::SetLoopEnabled(bool AValue)
{
    FLoopEnabled = AValue;
    if (FRunThreadStarted)
        CheckThreadCommand(SendCommand(phcSetLoopEnabled, AValue ? 1 : 0));
}

// ---- Preview queries ------------------------------------------------------------------

bool TEngine::CopyPicture(TPreviewHostCommand ACommand, TCoreImage& AImage)
{
    // The caller sets Width and Height beforehand to say which size it wants. The pixels are
    // changed only if the host returns exactly that size.
    if (!FRunThreadStarted)
        return false;
    TPreviewHostMessage reply;
    Platform::TSystemHandle handle = -1;
    if (!CheckThreadCommand(SendCommand(ACommand, reply, AImage.Width, AImage.Height, {}, &handle)))
        return false;
    // Every size the host states is checked before anything is read.
    const int64_t count = reply.Values[2];
    const bool sized = AImage.Width > 0 && AImage.Height > 0;
    const int64_t expected = sized ? int64_t(AImage.Width) * AImage.Height : 0;
    // A 320 by 200 picture must come with 64000 pixels. A count of zero is also accepted for the
    // texts bitmap, in which case the caller's pixels stay as they were.
    bool good = reply.Values[0] == AImage.Width && reply.Values[1] == AImage.Height &&
                (count == expected || (count == 0 && ACommand == phcCopyTextsBitmapToPaintBox));
    const size_t bytes = static_cast<size_t>(count) * sizeof(uint32_t);
    // The size of the shared memory is tested before it is mapped, because reading past its end
    // would crash this process. A bad count has already made the condition false, so the byte size
    // computed from it is not used.
    good = good && handle >= 0 && Platform::SharedMemoryIsSafeToMap(handle, bytes);
    if (good && count > 0) {
        const void* pixels = Platform::MapSharedMemory(handle, bytes, false);
        AImage.Pixels.resize(static_cast<size_t>(count));
        std::memcpy(AImage.Pixels.data(), pixels, bytes);
        Platform::UnmapSharedMemory(const_cast<void*>(pixels), bytes);
    } else if (good && !sized) {
        // A request for an empty picture succeeds and leaves no old pixels behind.
        AImage.Pixels.clear();
    }
    // Closed for good and bad pictures alike; the pixels have been copied by now, so nothing needs
    // the shared memory any more.
    Platform::CloseSystemHandle(handle);
    if (!good)
        AddLogMessage("ERROR! The preview host sent a picture that does not fit the request.");
    return good;
}

bool TEngine::DrawOneFrameToBitmap(TCoreImage& ABitmap)
{
    return CopyPicture(phcCopyFrameToBitmap, ABitmap);
}

bool TEngine::DrawTextsBitmapToPaintBox(TCoreImage& ATarget)
{
    return CopyPicture(phcCopyTextsBitmapToPaintBox, ATarget);
}

std::string TEngine::GetGLInfo()
{
    TPreviewHostMessage reply;
    if (!FRunThreadStarted || !CheckThreadCommand(SendCommand(phcGetGLInfo, reply)))
        return std::string();
    return reply.Texts[1];
}

// A pointer from the host process would mean nothing here, so the text itself is sent and kept in
// FTextCopy. The returned pointer is good until the next successful call replaces that copy; null
// means no thread, a failed command or no text.
const void* TEngine::GetTextPtr()
{
    TPreviewHostMessage reply;
    if (!FRunThreadStarted || !CheckThreadCommand(SendCommand(phcGetLastTextPtr, reply)) || !reply.Result)
        return nullptr;
    FTextCopy = reply.Texts[1];
    return FTextCopy.c_str();
}

const void* TEngine::GetTextsBitmapInfo()
{
    TPreviewHostMessage reply;
    // The caller reads the bytes as a TTestingLibraryBitmapInfo, so a reply of another length is
    // refused instead of being read past its end. As with the text, the pointer lasts until the
    // next successful call.
    if (!FRunThreadStarted || !CheckThreadCommand(SendCommand(phcGetTextsBitmapInfo, reply)) || !reply.Result ||
        reply.Texts[1].size() != sizeof(TTestingLibraryBitmapInfo))
        return nullptr;
    FTextsBitmapInfoCopy = reply.Texts[1];
    return FTextsBitmapInfoCopy.data();
}
