// The engine's side of the testing libraries and playback.

#include "Common/UExceptions.h"
#include "Common/UStringHelpers.h"
#include "Engine/UEngine.h"
#include "Engine/UVariableNames.h"
#include "Runtime/UAudioDLL.h"
#include "Runtime/URunThread.h"
#include "Runtime/UTestingLibraryFiles.h"

#include <chrono>
#include <cmath>
#include <filesystem>

namespace {

bool IsFile(const std::string& APath)
{
    std::error_code error;
    return std::filesystem::is_regular_file(APath, error);
}

} // namespace

// ---- The audio library and buffer -----------------------------------------------------

void TEngine::RefreshAudioThings()
{
    FAudioDelayLength = StrToIntDef(Trim(GetEffectiveVariableValueInActiveConfig(CV_AUDIO_DELAY)), 0);
    if (FAudioDelayLength < 0) {
        // A negative delay would place the music before the buffer.
        AddLogMessage("Warning: " + std::string(CV_AUDIO_DELAY) + " must not be negative; using 0.");
        FAudioDelayLength = 0;
    }
}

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
    if (!FAudioDLL)
        FAudioDLL = std::make_shared<TAudioDLL>(path);
    if (FAudioDLL->GetLoaded())
        return true;
    FAudioDLL->Load();
    return FAudioDLL->GetLoaded();
}

bool TEngine::CheckAudioReady()
{
    return CheckAudioDLLLoaded();
}

uint32_t TEngine::GetAllocatedAudioLengthInMonoSamples()
{
    if (!FAudioDLL || !FAudioDLL->GetLoaded())
        return 0;
    return (FAudioDLL->FGetMusicLengthSamples() + static_cast<uint32_t>(FAudioDelayLength)) * 2;
}

void TEngine::FreeAudioBuffer()
{
    FAudioBuffer.reset();
    FAudioBufferLengthSamples = 0;
    FAudioBufferAllocatedLengthBytes = 0;
}

const uint8_t* TEngine::GetAudioBuffer() const
{
    return FAudioBuffer ? FAudioBuffer->data() : nullptr;
}

float TEngine::GetMusicBPM()
{
    if (CheckAudioDLLLoaded())
        return FAudioDLL->FGetMusicBpm();
    AddLogMessage("Cannot get 4klang music attributes.");
    return 0;
}

uint32_t TEngine::GetMusicLengthSamples()
{
    return CheckAudioDLLLoaded() ? FAudioDLL->FGetMusicLengthSamples() : 0;
}

uint32_t TEngine::GetMusicSampleRate()
{
    return CheckAudioDLLLoaded() ? FAudioDLL->FGetMusicSampleRate() : 0;
}

bool TEngine::GetAudioRendererHasEnded()
{
    return FAudioDLL && FAudioDLL->GetLoaded() &&
           Platform::IsRendererHandleSignalled(FAudioDLL->FGetAudioRendererThreadHandle());
}

bool TEngine::GetAudioRenderingIsFinished()
{
    return FRunThread && GetAudioRendererHasEnded();
}

bool TEngine::StartAudioRendering()
{
    RefreshShaderFileName();
    RefreshAudioThings();
    if (!CheckAudioDLLLoaded())
        return false;

    const int64_t requiredFrames = (static_cast<int64_t>(GetAllocatedAudioLengthInMonoSamples()) + 1) / 2;
    const int64_t requiredBytes = requiredFrames * 4;
    if (FAudioBuffer && static_cast<int64_t>(FAudioBufferAllocatedLengthBytes) < requiredBytes) {
        // Nothing may go on using the old buffer: a paused run thread plays from it and the
        // library may still be rendering into it.
        EndRunThread();
        if (FAudioDLL->FGetAudioRendererThreadHandle() != 0)
            FAudioDLL->FKillAudioRendererThread();
        FreeAudioBuffer();
    }
    if (!FAudioBuffer) {
        if (requiredBytes > INT32_MAX)
            throw Exception("The music is too long for the audio buffer (" + std::to_string(requiredFrames) +
                            " frames).");
        FAudioBuffer = std::make_shared<std::vector<uint8_t>>(static_cast<size_t>(requiredBytes), 0);
        FAudioBufferLengthSamples = static_cast<int32_t>(requiredFrames);
        FAudioBufferAllocatedLengthBytes = static_cast<int32_t>(requiredBytes);
    }
    FAudioDLL->FSetRenderedAudioBufferPtr(FAudioBuffer->data() + static_cast<size_t>(FAudioDelayLength) * 4);
    if (FAudioDLL->FGetAudioRendererThreadHandle() == 0)
        FAudioDLL->FStartAudioRendererThread();
    return true;
}

// ---- Run thread commands --------------------------------------------------------------

void TEngine::CreateProxy()
{
    FRunThreadCommandProxy = std::make_shared<TRunThreadCommandProxy>(FCommandTimeoutMilliseconds);
}

TThreadCommadQueueResult TEngine::SendCommand(void (TRunThread::*ACommand)(void*), void* AData)
{
    TRunThread* thread = FRunThread.get();
    return FRunThreadCommandProxy->ExecuteCommandFuncSync([thread, ACommand](void* AArgument) { (thread->*ACommand)(AArgument); },
                                                          AData);
}

void TEngine::EndRunThread()
{
    if (!FRunThread)
        return;
    if (FRunThreadCommandProxy && !FRunThreadCommandProxy->GetThreadCrashed())
        CheckThreadCommand(SendCommand(&TRunThread::CmdTerminate, nullptr));
    if (FRunThread && !FRunThread->WaitForEnd(std::chrono::milliseconds(RUN_THREAD_END_TIMEOUT_MILLISECONDS)))
        AddLogMessage("Warning: the run thread did not end in time; it is let go and ends on its own.");
    // A thread that has not ended is detached: it keeps what it uses alive through its
    // shared references and frees its own state when it ends.
    FRunThread.reset();
}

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
        break;
    case tcqThreadCrashed:
        error = FRunThreadCommandProxy ? FRunThreadCommandProxy->GetCrashInfo() : std::string();
        // The crashed thread marks the crash on its way out: collect it.
        if (FRunThread)
            FRunThread->WaitForEnd(std::chrono::milliseconds(RUN_THREAD_END_TIMEOUT_MILLISECONDS));
        FRunThread.reset();
        CreateProxy();
        break;
    default:
        error = "Some unknown situation.";
        break;
    }
    if (!error.empty())
        AddLogMessage("ERROR! Thread command failed. " + error);
    return false;
}

// ---- Playback -------------------------------------------------------------------------

void TEngine::RaisePlaybackStateChanged(const std::string& ADescription)
{
    RaiseBuildEvent(OnPlaybackStateChanged, ADescription);
}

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
        if (!FRunThreadCommandProxy)
            CreateProxy();
        if (!FRunThread) {
            FRunThread = std::make_unique<TRunThread>(FRunThreadCommandProxy, FProjectDirectory, FShaderSourceFileName,
                                                      FVisualsWindowHandle, FAudioDLL, FAudioBuffer,
                                                      FAudioBufferLengthSamples, FLoopEnabled, FLoopStartAudioPosition,
                                                      FLoopEndAudioPosition);
            FRunThread->Start();
        }

        TCommandResultRec result;
        if (!CheckThreadCommand(SendCommand(&TRunThread::CmdStartPlaying, &result))) {
            AddLogMessage("Playing failed badly.");
        } else if (!result.Result) {
            AddLogMessage("Playing failed! Error: " + result.Info);
            HighlightShaderErrors(FShaderSourceFileName, result.Info);
        } else {
            HighlightShaderErrors(FShaderSourceFileName, "");
            if (!CheckThreadCommand(SendCommand(&TRunThread::CmdSetTime, TRunThread::ValueToData(AStartTime)))) {
                AddLogMessage("SetTime failed badly.");
            } else {
                result.Result = false;
                if (!CheckThreadCommand(SendCommand(&TRunThread::CmdDrawFrame, &result))) {
                    AddLogMessage("DrawFrame failed badly.");
                } else if (!result.Result) {
                    AddLogMessage("DrawFrame failed! Error: " + result.Info);
                    HighlightShaderErrors(FShaderSourceFileName, result.Info);
                } else if (!result.Info.empty()) {
                    AddLogMessage(result.Info);
                    HighlightShaderErrors(FShaderSourceFileName, result.Info);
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

void TEngine::Stop()
{
    if (FRunning && FRunThread)
        CheckThreadCommand(SendCommand(&TRunThread::CmdStopPlaying, nullptr));
    FRunning = false;
    RaisePlaybackStateChanged("Paused");
}

void TEngine::StopAndTerminateRunThread()
{
    if (FRunning)
        Stop();
    EndRunThread();
    RaisePlaybackStateChanged("Stopped");
}

void TEngine::StopAndUnloadDLLs()
{
    StopAndTerminateRunThread();
    // The binding goes first: its destructor stops a renderer that writes into the buffer.
    FAudioDLL.reset();
    if (FAudioBuffer && !FKeepAudio)
        FreeAudioBuffer();
    FRunThreadCommandProxy.reset();
    RaisePlaybackStateChanged("");
}

void TEngine::SetAudioPosition(int32_t APosition)
{
    if (!CheckAudioDLLLoaded())
        return;
    if (FRunThread)
        CheckThreadCommand(SendCommand(&TRunThread::CmdSetTime, TRunThread::ValueToData(APosition)));
}

int32_t TEngine::GetCurrentAudioPosition() const
{
    return FRunThreadCommandProxy ? FRunThreadCommandProxy->GetTime() : -1;
}

float TEngine::GetAverageFrameTimeMs() const
{
    return FRunThread && FRunThreadCommandProxy ? FRunThreadCommandProxy->GetAverageFrameTimeMs() : -1;
}

// ---- Time and loop --------------------------------------------------------------------

int32_t TEngine::ConvertMusicalTimeToAudioPosition(float AMusicalTime) const
{
    return static_cast<int32_t>(std::trunc(AMusicalTime * FTimeDivider));
}

float TEngine::ConvertAudioPositionToMusicalTime(int32_t AAudioPosition) const
{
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
    if (FRunThread &&
        CheckThreadCommand(
            SendCommand(&TRunThread::CmdSetLoopStartAudioPosition, TRunThread::ValueToData(FLoopStartAudioPosition))))
        CheckThreadCommand(
            SendCommand(&TRunThread::CmdSetLoopEndAudioPosition, TRunThread::ValueToData(FLoopEndAudioPosition)));
}

void TEngine::SetLoopStartMusicalTime(float AValue)
{
    if (AValue == FLoopStartMusicalTime)
        return;
    FLoopStartMusicalTime = AValue < 0 ? 0 : AValue;
    FLoopStartAudioPosition = ConvertMusicalTimeToAudioPosition(FLoopStartMusicalTime);
    if (FRunThread)
        CheckThreadCommand(
            SendCommand(&TRunThread::CmdSetLoopStartAudioPosition, TRunThread::ValueToData(FLoopStartAudioPosition)));
}

void TEngine::SetLoopEndMusicalTime(float AValue)
{
    if (AValue == FLoopEndMusicalTime)
        return;
    FLoopEndMusicalTime = AValue;
    FLoopEndAudioPosition = ConvertMusicalTimeToAudioPosition(FLoopEndMusicalTime);
    if (FRunThread)
        CheckThreadCommand(
            SendCommand(&TRunThread::CmdSetLoopEndAudioPosition, TRunThread::ValueToData(FLoopEndAudioPosition)));
}

void TEngine::SetLoopEnabled(bool AValue)
{
    FLoopEnabled = AValue;
    if (FRunThread)
        CheckThreadCommand(SendCommand(&TRunThread::CmdSetLoopEnabled, TRunThread::ValueToData(AValue ? 1 : 0)));
}

// ---- Preview queries ------------------------------------------------------------------

bool TEngine::DrawOneFrameToBitmap(TCoreImage& ABitmap)
{
    return FRunThread && CheckThreadCommand(SendCommand(&TRunThread::CmdCopyFrameToBitmap, &ABitmap));
}

bool TEngine::DrawTextsBitmapToPaintBox(TCoreImage& ATarget)
{
    return FRunThread && CheckThreadCommand(SendCommand(&TRunThread::CmdCopyTextsBitmapToPaintBox, &ATarget));
}

std::string TEngine::GetGLInfo()
{
    std::string info;
    if (!FRunThread || !CheckThreadCommand(SendCommand(&TRunThread::CmdGetGLInfo, &info)))
        return std::string();
    return info;
}

const void* TEngine::GetTextPtr()
{
    const void* pointer = nullptr;
    if (!FRunThread || SendCommand(&TRunThread::CmdGetLastTextPtr, &pointer) != tcqOK)
        return nullptr;
    return pointer;
}

const void* TEngine::GetTextsBitmapInfo()
{
    const void* pointer = nullptr;
    if (!FRunThread || SendCommand(&TRunThread::CmdGetTextsBitmapInfo, &pointer) != tcqOK)
        return nullptr;
    return pointer;
}
