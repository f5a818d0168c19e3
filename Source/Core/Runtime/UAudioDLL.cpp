#include "Runtime/UAudioDLL.h"

TAudioDLL::~TAudioDLL()
{
    if (GetLoaded() && FGetAudioRendererThreadHandle != nullptr && FKillAudioRendererThread != nullptr &&
        FGetAudioRendererThreadHandle() != 0)
        FKillAudioRendererThread();
}

bool TAudioDLL::Load()
{
    TBaseDLL::Load();
    try {
        BindExport(FGetRenderedAudioBufferPtr, "GetRenderedAudioBufferPtr");
        BindExport(FSetRenderedAudioBufferPtr, "SetRenderedAudioBufferPtr");
        BindExport(FGetWaveOutHandle, "GetWaveOutHandle");
        BindExport(FGetCurrentAudioPosition, "GetCurrentAudioPosition");
        BindExport(FGetAudioPlaybackBufferPtr, "GetAudioPlaybackBufferPtr");
        BindExport(FSetAudioPlaybackBufferPtr, "SetAudioPlaybackBufferPtr");
        BindExport(FGetAudioPlaybackBufferLengthBytes, "GetAudioPlaybackBufferLengthBytes");
        BindExport(FSetAudioPlaybackBufferLengthBytes, "SetAudioPlaybackBufferLengthBytes");
        BindExport(FStartAudioRendererThread, "StartAudioRendererThread");
        BindExport(FGetAudioRendererThreadHandle, "GetAudioRendererThreadHandle");
        BindExport(FKillAudioRendererThread, "KillAudioRendererThread");
        BindExport(FStartAudio, "StartAudio");
        BindExport(FStopAudio, "StopAudio");
        BindExport(FGetMusicBpm, "GetMusicBPM");
        BindExport(FGetMusicLengthSamples, "GetMusicLengthSamples");
        BindExport(FGetMusicSampleRate, "GetMusicSampleRate");
    } catch (...) {
        Unload();
        throw;
    }
    return true;
}

bool TAudioDLL::Unload()
{
    ClearEntries();
    return TBaseDLL::Unload();
}

void TAudioDLL::ClearEntries()
{
    FGetRenderedAudioBufferPtr = nullptr;
    FSetRenderedAudioBufferPtr = nullptr;
    FGetWaveOutHandle = nullptr;
    FGetCurrentAudioPosition = nullptr;
    FGetAudioPlaybackBufferPtr = nullptr;
    FSetAudioPlaybackBufferPtr = nullptr;
    FGetAudioPlaybackBufferLengthBytes = nullptr;
    FSetAudioPlaybackBufferLengthBytes = nullptr;
    FStartAudioRendererThread = nullptr;
    FGetAudioRendererThreadHandle = nullptr;
    FKillAudioRendererThread = nullptr;
    FStartAudio = nullptr;
    FStopAudio = nullptr;
    FGetMusicBpm = nullptr;
    FGetMusicLengthSamples = nullptr;
    FGetMusicSampleRate = nullptr;
}
