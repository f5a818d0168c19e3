#pragma once

// Loading a testing library of the project and looking its exports up by name.

#include <functional>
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
    // Loads the library, then runs ABindEntries; when that raises, unloads again (through
    // the virtual Unload, which clears the entries) and passes the error on.
    bool LoadAndBind(const std::function<void()>& ABindEntries);
    // Binds one export of the loaded library through CheckGetProcAddress.
    template <typename TFunc>
    void BindExport(TFunc& AField, const char* AExportName)
    {
        AField = reinterpret_cast<TFunc>(CheckGetProcAddress(FHandle, AExportName));
    }
    // Binds an export the library may lack: nullptr then, and no error.
    template <typename TFunc>
    void BindOptionalExport(TFunc& AField, const char* AExportName)
    {
        AField = reinterpret_cast<TFunc>(FindExport(AExportName));
    }
    // The export's address in the loaded library, nullptr when it has none.
    void* FindExport(const char* AExportName) const;

    std::string FFilePath;
    void* FHandle = nullptr;
};

// The entries of a binding come from the export lists of the contract header, applied
// with these: F<TypeStem> of type T<TypeStem>Func per export, bound by its name.
#define TESTING_LIBRARY_ENTRY_FIELD(AExport, AStem) T##AStem##Func F##AStem = nullptr;
#define TESTING_LIBRARY_BIND_ENTRY(AExport, AStem) BindExport(F##AStem, #AExport);
#define TESTING_LIBRARY_BIND_OPTIONAL_ENTRY(AExport, AStem) BindOptionalExport(F##AStem, #AExport);
#define TESTING_LIBRARY_CLEAR_ENTRY(AExport, AStem) F##AStem = nullptr;

// A text result of a testing library, copied: the library owns the text, nullptr is empty.
std::string LibraryText(const char* AText);
