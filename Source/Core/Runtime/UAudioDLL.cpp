/*
 * Binds the audio exports as one set, and clears the pointers before the library that holds their
 * code is freed.
 */
#include "Runtime/UAudioDLL.h"

TAudioDLL::~TAudioDLL()
{
    // Must run before the base destructor, which frees the library.
    if (GetLoaded() && FGetAudioRendererThreadHandle != nullptr && FKillAudioRendererThread != nullptr &&
        FGetAudioRendererThreadHandle() != 0)
        FKillAudioRendererThread();
}

bool TAudioDLL::Load()
{
    return LoadAndBind([this] { TESTING_LIBRARY_AUDIO_EXPORTS(TESTING_LIBRARY_BIND_ENTRY) });
}

bool TAudioDLL::Unload()
{
    ClearEntries();
    return TBaseDLL::Unload();
}

void TAudioDLL::ClearEntries()
{
    TESTING_LIBRARY_AUDIO_EXPORTS(TESTING_LIBRARY_CLEAR_ENTRY)
}
