#pragma once

// Writing only what changed, once per command.
//
// A command that changes files (setting several configuration values, say) collects the
// new texts in one TFileChangeSet and calls Commit once at its end:
//
//     TFileChangeSet changes;
//     std::string text = changes.Text(file);      // pending text, else the file on disk
//     ...edit text...
//     changes.SetText(file, std::move(text));     // nothing written yet
//     ...more edits, of the same file or others...
//     changes.Commit();                           // each changed file written once
//
// Commit writes every file whose new text differs from what is on disk, each one once,
// atomically (a temporary file renamed over it), in the order the files were first set.
// A file whose text did not change is not touched at all, so a command that changes
// nothing works on a read-only project or a full disk. A command that fails before Commit
// writes nothing. When one write fails, Commit raises that file's error (naming the file
// and the reason); files written before it stay written, files after it are not written.
//
// Single-file callers use SaveStringToFileIfChanged.

#include <string>
#include <string_view>
#include <vector>

class TFileChangeSet {
public:
    // The file's text as this command sees it: the text set for it, else the file's
    // contents (a file that cannot be read raises EFOpenError).
    std::string Text(const std::string& AFileName) const;
    // Replaces the file's pending text. Names are compared as given; use one spelling.
    void SetText(const std::string& AFileName, std::string AText);
    bool HasChanges() const { return !FFiles.empty(); }

    // Writes each file whose text differs from the disk; returns the names written.
    std::vector<std::string> Commit();
    // Forgets the pending texts without writing.
    void Clear() { FFiles.clear(); }

private:
    struct TPendingFile {
        std::string FileName;
        std::string Text;
    };
    const TPendingFile* Find(const std::string& AFileName) const;

    std::vector<TPendingFile> FFiles;
};

// Writes the file atomically unless it already holds exactly AText; returns whether it
// wrote. A missing or unreadable file counts as different.
bool SaveStringToFileIfChanged(const std::string& AFileName, std::string_view AText);
