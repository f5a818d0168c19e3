/*
 * Binds the visuals library's exports to function pointers, required ones before optional ones.
 * Unload clears the pointers before the base class unloads the library, so none is left pointing
 * into it.
 */
#include "Runtime/UVisualsDLL.h"

bool TVisualsDLL::Load()
{
    return LoadAndBind([this] {
        TESTING_LIBRARY_VISUALS_EXPORTS(TESTING_LIBRARY_BIND_ENTRY)
        CheckFunc(reinterpret_cast<void*>(FDrawFrame), "DrawFrame");
        // Optional: older libraries preview without them.
        TESTING_LIBRARY_VISUALS_OPTIONAL_EXPORTS(TESTING_LIBRARY_BIND_OPTIONAL_ENTRY)
    });
}

bool TVisualsDLL::Unload()
{
    ClearEntries();
    return TBaseDLL::Unload();
}

void TVisualsDLL::ClearEntries()
{
    TESTING_LIBRARY_VISUALS_EXPORTS(TESTING_LIBRARY_CLEAR_ENTRY)
    TESTING_LIBRARY_VISUALS_OPTIONAL_EXPORTS(TESTING_LIBRARY_CLEAR_ENTRY)
}
