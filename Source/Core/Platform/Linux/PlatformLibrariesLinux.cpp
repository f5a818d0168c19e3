// Shared libraries on Linux: dlopen.

#include "Platform/PlatformLibraries.h"

#include <dlfcn.h>

namespace Platform {

const char* const SharedLibrarySuffix = ".so";

void* LoadLibrary(const std::string& APath, std::string& AErrorText)
{
    AErrorText.clear();
    // dlopen("") would hand back the program itself.
    if (APath.empty()) {
        AErrorText = "empty file name";
        return nullptr;
    }
    void* handle = dlopen(APath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* reason = dlerror();
        AErrorText = reason != nullptr ? reason : "unknown reason";
        // The system's text usually starts with the path, which the caller names already.
        const std::string prefix = APath + ": ";
        if (AErrorText.size() > prefix.size() && AErrorText.compare(0, prefix.size(), prefix) == 0)
            AErrorText.erase(0, prefix.size());
    }
    return handle;
}

void* GetLibrarySymbol(void* AHandle, const char* AName)
{
    if (AHandle == nullptr || AName == nullptr)
        return nullptr;
    return dlsym(AHandle, AName);
}

bool FreeLibrary(void* AHandle)
{
    return AHandle != nullptr && dlclose(AHandle) == 0;
}

} // namespace Platform
