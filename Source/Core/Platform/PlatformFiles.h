#pragma once

// Files and folders: the system's conventions for paths and text, where temporary files
// and new projects go, what tells two versions of a file apart, and writing a file so
// that a failure never leaves half of it behind.

#include <cstdint>
#include <string>
#include <string_view>

namespace Platform {

extern const char PathDelimiter;        // between folders of a path
extern const char SearchPathSeparator;  // between entries of PATH
extern const char* const LineBreak;     // ends every line of the text files we write

// True when the path names a regular file that this process may execute.
bool IsExecutableFile(const std::string& APath);

// True when the process may create files in the folder.
bool IsWritableFolder(const std::string& AFolder);

// Folder for temporary files, with no trailing delimiter.
std::string TemporaryDirectory();

// Folder where new projects are made, with no trailing delimiter (it may not exist yet):
// $TMPDIR when set; else a per-user folder that survives reboots,
// $XDG_DATA_HOME/introforger-studio/new-projects (XDG_DATA_HOME defaults to
// ~/.local/share). Not /tmp: many systems empty it at every boot.
std::string NewProjectsDirectory();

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
