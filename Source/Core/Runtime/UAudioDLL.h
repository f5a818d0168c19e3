#pragma once

// The binding to the project's audio testing library (debug_audio.so). Owned by the preview
// host and loaded on its request thread; the run thread calls the playback exports.

#include "Runtime/TestingLibraryContract.h"
#include "Runtime/UBaseDLL.h"

class TAudioDLL : public TBaseDLL {
public:
    using TBaseDLL::TBaseDLL;
    // Stops a renderer that was started, then unloads.
    ~TAudioDLL() override;

    // Loads the library and binds every export in order. A missing export raises the
    // GetProcAddress error naming it, and the library is unloaded again at once: a binding
    // that is not loaded has no entries.
    bool Load() override;
    // Unloads and clears every entry.
    bool Unload() override;

    // The exports, nullptr while not loaded.
    TGetRenderedAudioBufferPtrFunc FGetRenderedAudioBufferPtr = nullptr;
    TSetRenderedAudioBufferPtrFunc FSetRenderedAudioBufferPtr = nullptr;
    TGetWaveOutHandleFunc FGetWaveOutHandle = nullptr;
    TGetCurrentAudioPositionFunc FGetCurrentAudioPosition = nullptr;
    TGetAudioPlaybackBufferPtrFunc FGetAudioPlaybackBufferPtr = nullptr;
    TSetAudioPlaybackBufferPtrFunc FSetAudioPlaybackBufferPtr = nullptr;
    TGetAudioPlaybackBufferLengthBytesFunc FGetAudioPlaybackBufferLengthBytes = nullptr;
    TSetAudioPlaybackBufferLengthBytesFunc FSetAudioPlaybackBufferLengthBytes = nullptr;
    TStartAudioRendererThreadFunc FStartAudioRendererThread = nullptr;
    TGetAudioRendererThreadHandleFunc FGetAudioRendererThreadHandle = nullptr;
    TKillAudioRendererThreadFunc FKillAudioRendererThread = nullptr;
    TStartAudioFunc FStartAudio = nullptr;
    TStopAudioFunc FStopAudio = nullptr;
    TGetMusicBpmFunc FGetMusicBpm = nullptr;
    TGetMusicLengthSamplesFunc FGetMusicLengthSamples = nullptr;
    TGetMusicSampleRateFunc FGetMusicSampleRate = nullptr;

private:
    void ClearEntries();
};
