/*
 * Forms each testing library's file name from a fixed stem and the platform's shared-library
 * suffix.
 */
#include "UTestingLibraryFiles.h"

#include "Platform/PlatformLibraries.h"

std::string AudioTestingLibraryFileName()
{
    return std::string("debug_audio") + Platform::SharedLibrarySuffix;
}

std::string VisualsTestingLibraryFileName()
{
    return std::string("debug_visuals") + Platform::SharedLibrarySuffix;
}
