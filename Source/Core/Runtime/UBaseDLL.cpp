/*
 * Keeps the handle of one loaded library, where a null handle means not loaded, and turns a failed
 * load or a missing export into an exception. LoadAndBind joins both steps, so a caller ends up
 * with a fully bound library or none.
 */
#include "Runtime/UBaseDLL.h"

#include "Common/UExceptions.h"
#include "Platform/PlatformLibraries.h"

#include <filesystem>

namespace {

std::string AbsolutePath(const std::string& APath)
{
    if (APath.empty())
        return APath;
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(APath, error);
    // If the path cannot be resolved, it is kept as given.
    if (error)
        return APath;
    return absolute.lexically_normal().string();
}

} // namespace

TBaseDLL::TBaseDLL(const std::string& AFilePath)
    : FFilePath(AbsolutePath(AFilePath))
{
}

TBaseDLL::~TBaseDLL()
{
    // The derived part is already gone here, so only this class's Unload can run.
    if (GetLoaded())
        TBaseDLL::Unload();
}

bool TBaseDLL::Load()
{
    std::string reason;
    FHandle = Platform::LoadLibrary(FFilePath, reason);
    if (!GetLoaded())
        throw Exception("Could not LoadLibrary() " + FFilePath + (reason.empty() ? "" : ": " + reason));
    return true;
}

bool TBaseDLL::LoadAndBind(const std::function<void()>& ABindEntries)
{
    // The qualified call matters: a virtual one would reach the derived Load, which calls
    // LoadAndBind again without end.
    TBaseDLL::Load();
    try {
        ABindEntries();
    } catch (...) {
        Unload();
        throw;
    }
    return true;
}

bool TBaseDLL::Unload()
{
    if (!GetLoaded())
        return false;
    void* handle = FHandle;
    // Forgotten before freeing, so the object counts as not loaded even when freeing fails.
    FHandle = nullptr;
    return Platform::FreeLibrary(handle);
}

void* TBaseDLL::CheckGetProcAddress(void* HModule, const char* LpProcName)
{
    void* address = Platform::GetLibrarySymbol(HModule, LpProcName);
    CheckFunc(address, LpProcName != nullptr ? LpProcName : "");
    return address;
}

void* TBaseDLL::FindExport(const char* AExportName) const
{
    return Platform::GetLibrarySymbol(FHandle, AExportName);
}

void TBaseDLL::CheckFunc(void* AFuncPtr, const std::string& AFuncName)
{
    if (AFuncPtr == nullptr)
        throw Exception("Ouch! Could not GetProcAddress() for function " + AFuncName + " in library " + FFilePath);
}

std::string LibraryText(const char* AText)
{
    return AText != nullptr ? std::string(AText) : std::string();
}
