#pragma once

// The binding to the project's visuals testing library (debug_visuals.so). Owned, loaded
// and called by the run thread only.

#include "Runtime/TestingLibraryContract.h"
#include "Runtime/UBaseDLL.h"

class TVisualsDLL : public TBaseDLL {
public:
    using TBaseDLL::TBaseDLL;

    // Loads the library and binds every export in order ("DrawFrame" is checked twice). A
    // missing export raises the GetProcAddress error naming it, and the library is
    // unloaded again at once: a binding that is not loaded has no entries.
    bool Load() override;
    // Unloads and clears every entry.
    bool Unload() override;

    // The exports (FCreateWindow ... FResetTimingsCursorToStart), nullptr while not loaded.
    TESTING_LIBRARY_VISUALS_EXPORTS(TESTING_LIBRARY_ENTRY_FIELD)
    // The optional export of the video export (FDrawFrameToFramebuffer); nullptr also when
    // the library lacks it.
    TESTING_LIBRARY_VISUALS_OPTIONAL_EXPORTS(TESTING_LIBRARY_ENTRY_FIELD)

private:
    void ClearEntries();
};
