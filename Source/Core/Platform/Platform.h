#pragma once

// The platform layer: everything that differs between operating systems sits behind
// these declarations, with one implementation file per system.

#include <cstddef>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>

namespace Platform {

extern const char PathDelimiter;        // between folders of a path
extern const char SearchPathSeparator;  // between entries of PATH
extern const char* const LineBreak;     // ends every line of the text files we write
extern const char* const SharedLibrarySuffix;

// True when the path names a regular file that this process may execute.
bool IsExecutableFile(const std::string& APath);

// Folder for temporary files, with no trailing delimiter.
std::string TemporaryDirectory();

// Folder where new projects are made, with no trailing delimiter (it may not exist yet):
// $TMPDIR when set; else a per-user folder that survives reboots,
// $XDG_DATA_HOME/introforger-studio/new-projects (XDG_DATA_HOME defaults to
// ~/.local/share). Not /tmp: many systems empty it at every boot.
std::string NewProjectsDirectory();

// Local calendar time of a moment.
std::tm LocalTime(std::time_t AMoment);

// Absolute path of the running program.
std::string ExecutablePath();

using TProcessOutputSink = std::function<void(const char* AData, size_t ASize)>;

// Runs a program directly (no shell) in the current folder with the inherited
// environment. AParams is split into arguments by shell-like word rules without any
// expansion. Standard output and standard error go into one pipe whose bytes reach
// AOnOutput in blocks of at most AReadBlockSize as they arrive; standard input is empty.
// Returns the exit code (128 + signal number for a program killed by a signal). Raises
// Exception when the parameters cannot be split or the program cannot be started.
int RunProcess(const std::string& AProgramPath, const std::string& AParams, const TProcessOutputSink& AOnOutput,
               size_t AReadBlockSize);

// Replaces the file's contents through a fresh file in the same folder that is flushed
// to disk and renamed over it, keeping an existing file's permissions. On failure the
// old file is untouched and the error names the file and the system's reason.
// Before writing, removes the leftovers of earlier writes of the same file whose writing
// process is gone (a killed save leaves its fresh file behind). Goes through the installed
// file layer when there is one.
void WriteFileAtomically(const std::string& AFileName, std::string_view AContents);

// The file layer: every file the studio writes goes through WriteFileAtomically, which
// hands it to the installed layer. Tests install a double that fails the way a full disk
// or a read-only folder does; the system's own layer is WriteFileAtomicallyOnDisk.
class TFileWriteLayer {
public:
    virtual ~TFileWriteLayer() = default;
    virtual void WriteFileAtomically(const std::string& AFileName, std::string_view AContents) = 0;
};
// Installs ALayer (nullptr: the system's own) and returns the layer it replaces.
TFileWriteLayer* SetFileWriteLayer(TFileWriteLayer* ALayer);
void WriteFileAtomicallyOnDisk(const std::string& AFileName, std::string_view AContents);

} // namespace Platform

namespace Platform {

// True when the process may create files in the folder.
bool IsWritableFolder(const std::string& AFolder);

} // namespace Platform

#include <cstdint>

namespace Platform {

// Shared libraries. LoadLibrary opens the library file at APath (an empty path opens
// nothing) with all its symbols resolved at once and kept private to it; it returns
// nullptr on failure and then stores the system's reason in AErrorText.
// GetLibrarySymbol returns nullptr when the library has no export of that name.
// FreeLibrary returns whether the system released the handle.
void* LoadLibrary(const std::string& APath, std::string& AErrorText);
void* GetLibrarySymbol(void* AHandle, const char* AName);
bool FreeLibrary(void* AHandle);

// True when the audio testing library's renderer behind AHandle (its
// "GetAudioRendererThreadHandle" result) has ended. Never blocks. 0, the handle of a
// renderer that was never started, is not signalled.
bool IsRendererHandleSignalled(uintptr_t AHandle);

} // namespace Platform

namespace Platform {

// What tells two versions of a file apart: its modification time to the nanosecond, its
// identity on disk (a save that renames a new file into place changes it) and its size.
// A missing file has the modification time -1.
struct TFileStamp {
    int64_t ModificationTimeNs = 0;
    uint64_t Identity = 0;
    int64_t Size = 0;
    bool operator==(const TFileStamp& AOther) const = default;
};

TFileStamp GetFileStamp(const std::string& APath);

} // namespace Platform

namespace Platform {

// Prepares the window system for use from several threads (the testing libraries talk to
// it from the run thread). Call first thing in main(); harmless where nothing is needed.
void PrepareWindowSystemForThreads();

} // namespace Platform
