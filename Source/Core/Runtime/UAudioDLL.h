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

    // The exports (FGetRenderedAudioBufferPtr ... FGetMusicSampleRate), nullptr while not
    // loaded.
    TESTING_LIBRARY_AUDIO_EXPORTS(TESTING_LIBRARY_ENTRY_FIELD)

private:
    void ClearEntries();
};
