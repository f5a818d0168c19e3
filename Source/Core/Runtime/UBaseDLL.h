#pragma once

// Loading a testing library of the project and looking its exports up by name.

#include <string>

class TBaseDLL {
public:
    // Stores the absolute form of the path (made absolute against the current folder);
    // loads nothing. An empty path stays empty.
    explicit TBaseDLL(const std::string& AFilePath);
    // Unloads the library if it is loaded.
    virtual ~TBaseDLL();
    TBaseDLL(const TBaseDLL&) = delete;
    TBaseDLL& operator=(const TBaseDLL&) = delete;

    // Loaded means the system handed out a handle for the library.
    bool GetLoaded() const { return FHandle != nullptr; }
    const std::string& GetFilePath() const { return FFilePath; }

    // Loads the library; raises "Could not LoadLibrary() <path>" (with the system's reason
    // after it) when that fails. Returns true otherwise.
    virtual bool Load();
    // If loaded: frees the library, forgets the handle and returns whether freeing
    // succeeded. Otherwise returns false.
    virtual bool Unload();

    // Looks the export up in the module and checks it with CheckFunc; returns its address.
    void* CheckGetProcAddress(void* HModule, const char* LpProcName);
    // Raises "Ouch! Could not GetProcAddress() for function <name> in library <path>" for
    // a missing export.
    void CheckFunc(void* AFuncPtr, const std::string& AFuncName);

protected:
    // Binds one export of the loaded library through CheckGetProcAddress.
    template <typename TFunc>
    void BindExport(TFunc& AField, const char* AExportName)
    {
        AField = reinterpret_cast<TFunc>(CheckGetProcAddress(FHandle, AExportName));
    }

    std::string FFilePath;
    void* FHandle = nullptr;
};

// A text result of a testing library, copied: the library owns the text, nullptr is empty.
std::string LibraryText(const char* AText);
