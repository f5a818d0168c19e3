#pragma once

// Recovery copies of unsaved editor text, so that a crash or a kill of the studio loses at
// most the last few seconds of typing. Each editor writes its unsaved text, a few seconds
// after the last change, into a copy of its own under the per-user state folder (never
// beside the project: the project folder is the user's, and may be read-only or shared).
// A copy names the file it belongs to by absolute path and the studio run that wrote it.
// Saving, or going back to the file's text, removes it. The next start of the studio asks
// about every copy of the project's files whose writer has ended: restore it into the
// editor as unsaved text, discard it, or decide later. Nothing ever writes a copy's text
// into the user's file except the user's own save.

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class TRecoveryEditor { Shader, Timings };

// How long after the last change an editor writes its copy: typing is not slowed down by a
// write per keystroke, and a crash loses at most this much.
inline constexpr int RECOVERY_COPY_DELAY_MS = 2000;

struct TRecoveryCopy {
    TRecoveryEditor Editor = TRecoveryEditor::Shader;
    std::string FilePath; // absolute path of the edited file
    // The editor's unsaved text: the shader's text, or the timings grid as
    // ComposeTimingsGridText writes it.
    std::string Text;
    // ContentHash of the file as the editor last loaded or saved it; none when the file
    // did not exist. Tells whether the file changed on disk since.
    std::optional<uint64_t> BaseFileHash;
    std::string WriterTag; // Platform::CurrentProcessTag of the writing studio
    std::time_t WrittenAt = 0;

    bool operator==(const TRecoveryCopy&) const = default;
};

// A stable 64-bit hash of bytes (FNV-1a): the same in every run and on every machine.
uint64_t ContentHash(std::string_view AText);

// The file form of a copy: a few "Name=value" header lines, an empty line, the text.
std::string ComposeRecoveryCopy(const TRecoveryCopy& ACopy);
// None for anything that is not a complete copy of this form.
std::optional<TRecoveryCopy> ParseRecoveryCopy(std::string_view AFileText);

// The editor's text for a file's contents, as the editor would show it after loading it;
// none when the editor could not load it (a timings file that does not parse).
std::optional<std::string> EditorTextOfFile(TRecoveryEditor AEditor, std::string_view AFileText);

// The folder of the recovery copies: "introforger-studio/recovery" in the per-user state
// folder ($XDG_STATE_HOME, default ~/.local/state). With a trailing delimiter.
std::string DefaultRecoveryDirectory();

// What a left-behind copy's file looks like now.
enum class TRecoveryFileState {
    Unchanged,    // as the editor last loaded or saved it
    ChangedSince, // written by someone else since the edits began
    Missing       // no longer there (or not readable)
};

struct TRecoveryOffer {
    std::string CopyPath; // the copy's own file
    TRecoveryCopy Copy;
    TRecoveryFileState FileState = TRecoveryFileState::Unchanged;

    // Restoring needs the file: the editors show a file's text with the copy's text on top.
    bool CanRestore() const { return FileState != TRecoveryFileState::Missing; }
};

// The question the start of the studio asks about one copy, and its title.
inline constexpr const char* RECOVERY_QUESTION_TITLE = "Recover unsaved changes";
std::string RecoveryQuestionText(const TRecoveryOffer& AOffer);

// The copies of one folder.
class TRecoveryStore {
public:
    explicit TRecoveryStore(std::string ADirectory = DefaultRecoveryDirectory());
    const std::string& Directory() const { return FDirectory; }

    // Where the run with AWriterTag keeps its copy for AFilePath in AEditor: one file per
    // editor, file and run, so that two studios never write over each other's copies.
    std::string CopyPathFor(TRecoveryEditor AEditor, const std::string& AFilePath, const std::string& AWriterTag) const;

    // Writes the copy atomically (creating the folder, readable by its owner only) and
    // returns its path. Raises the file error on failure.
    std::string Write(const TRecoveryCopy& ACopy) const;
    // Removes a copy file; a missing one is no error.
    void Remove(const std::string& ACopyPath) const;

    // The copies left behind by runs that have ended, for files inside AProjectDirectory,
    // oldest first. A copy whose text is what its file gives now holds nothing to recover:
    // it is removed on the way. Files that are not copies are left alone.
    std::vector<TRecoveryOffer> FindLeftBehind(const std::string& AProjectDirectory) const;

private:
    std::string FDirectory;
};

// One editor's recovery copy during a run. The editor reports what it shows; the tracker
// decides whether a copy has to exist and writes or removes it.
class TRecoveryTracker {
public:
    explicit TRecoveryTracker(TRecoveryEditor AEditor, TRecoveryStore AStore = TRecoveryStore());

    // The editor now shows AFilePath as loaded or just saved: its contents AFileText (none:
    // no such file) shown as AEditorText. Our copy of that file goes. A copy of another
    // file that the editor showed before with unsaved changes stays: those changes were
    // not saved, and the next start offers them.
    void FileShown(const std::string& AFilePath, std::optional<std::string_view> AFileText,
                   std::string_view AEditorText);
    // The editor's text after changes (the editor calls this a few seconds after the last
    // one): writes the copy when the text differs from the file's, else removes it. After a
    // failed write the next failures are silent until a write succeeds again, so that a full
    // disk does not raise an error at every pause in typing.
    void TextChanged(std::string_view AEditorText);
    // The user threw the unsaved changes away.
    void Discard();
    // The edited file now lies at ANewPath (the project was saved under a new folder): the
    // copy follows it, with AEditorText, when the text differs from the file's. Raises
    // nothing: when the new copy cannot be written the old one stays, and the editor's next
    // TextChanged tries again and reports the failure.
    void FileMoved(const std::string& ANewPath, std::string_view AEditorText);

    // The path of the copy while one exists.
    std::optional<std::string> CopyPath() const;
    const std::string& FilePath() const { return FFilePath; }

private:
    void RemoveCopy();

    TRecoveryEditor FEditor;
    TRecoveryStore FStore;
    std::string FWriterTag;
    std::string FFilePath;
    std::optional<uint64_t> FBaseFileHash;
    uint64_t FBaseTextHash = 0;
    std::optional<std::string> FCopyPath;
    bool FLastWriteFailed = false;
};
