#pragma once

// Shared libraries loaded at run time (the project's testing libraries).

#include <string>

namespace Platform {

// How the names of shared library files end.
extern const char* const SharedLibrarySuffix;

// LoadLibrary opens the library file at APath (an empty path opens nothing) with all its
// symbols resolved at once and kept private to it; it returns nullptr on failure and then
// stores the system's reason in AErrorText.
// GetLibrarySymbol returns nullptr when the library has no export of that name.
// FreeLibrary returns whether the system released the handle.
void* LoadLibrary(const std::string& APath, std::string& AErrorText);
void* GetLibrarySymbol(void* AHandle, const char* AName);
bool FreeLibrary(void* AHandle);

} // namespace Platform
