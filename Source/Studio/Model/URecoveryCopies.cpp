/*
 * Unsaved editor text is kept in side files and offered again at a later start. A TRecoveryTracker
 * follows one editor: FileShown sets the baseline, then TextChanged writes a copy through
 * TRecoveryStore when the text differs from it and removes the copy when it does not. A copy is a
 * short header followed by the raw text. FindLeftBehind reads the copies back, passes over those
 * that are damaged, outside the project or owned by a running process, and returns offers that
 * RecoveryQuestionText puts into words.
 */
#include "Model/URecoveryCopies.h"

#include "Common/UExceptions.h"
#include "Common/UTextFiles.h"
#include "Model/UTimingsGridText.h"
#include "Platform/PlatformTime.h"
#include "Platform/PlatformSession.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <map>

namespace {

// Compared exactly when parsing, so changing this text makes existing copies unreadable.
constexpr std::string_view COPY_FIRST_LINE = "Introforger Studio recovery copy 1";
constexpr std::string_view COPY_EXTENSION = ".recovery";

// The key goes into both the header and the file name, and ParseRecoveryCopy compares it
// literally.
const char* EditorKey(TRecoveryEditor AEditor)
{
    return AEditor == TRecoveryEditor::Timings ? "timings" : "shader";
}

const char* EditorCaption(TRecoveryEditor AEditor)
{
    return AEditor == TRecoveryEditor::Timings ? "timings and texts editor" : "shader editor";
}

std::string Hex64(uint64_t AValue)
{
    // Sixteen digits and the terminating zero; ParseHex64 insists on this fixed width.
    char text[17];
    std::snprintf(text, sizeof text, "%016" PRIx64, AValue);
    return text;
}

std::optional<uint64_t> ParseHex64(std::string_view AText)
{
    // Sixteen hexadecimal digits always fit into 64 bits, so stoull cannot throw here.
    if (AText.size() != 16 || AText.find_first_not_of("0123456789abcdef") != std::string_view::npos)
        return std::nullopt;
    return std::stoull(std::string(AText), nullptr, 16);
}

std::optional<int64_t> ParseCount(std::string_view AText)
{
    // At most 18 digits stay below the int64_t limit of about 9.2e18, so stoll cannot throw. A
    // sign is refused too.
    if (AText.empty() || AText.size() > 18 || AText.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    return std::stoll(std::string(AText));
}

// Letters, digits, dots, dashes and underscores of a name, the rest as underscores: a
// readable part of a file name.
std::string FileNamePart(std::string_view AName, size_t AMaxLength)
{
    std::string result;
    // Works on bytes, so a two-byte UTF-8 letter becomes two underscores. Different names can give
    // the same part; CopyPathFor adds a hash to tell them apart.
    for (char c : AName.substr(0, AMaxLength)) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                           c == '-' || c == '_';
        result += plain ? c : '_';
    }
    return result;
}

std::string WithTrailingDelimiter(std::string APath)
{
    if (APath.empty() || APath.back() != '/')
        APath += '/';
    return APath;
}

// Compares the paths as text after resolving "." and ".."; the disk is not asked, so symbolic
// links are not followed. Files in subfolders count as inside.
bool LiesInFolder(const std::string& AFilePath, const std::string& AFolder)
{
    if (AFolder.empty())
        return false;
    const std::string file = std::filesystem::path(AFilePath).lexically_normal().string();
    // The trailing delimiter keeps "/a/demo2/x.glsl" from passing as a file inside "/a/demo".
    const std::string folder = WithTrailingDelimiter(std::filesystem::path(AFolder).lexically_normal().string());
    return file.size() > folder.size() && file.compare(0, folder.size(), folder) == 0;
}

// Turns a failed load into no value, so one unreadable file does not end the scan in
// FindLeftBehind.
std::optional<std::string> ReadFileIfThere(const std::string& APath)
{
    try {
        return LoadFileToString(APath);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

// This is 64-bit FNV-1a. The result must be the same in every run, because it is stored in copies
// and in their file names; std::hash does not promise that.
uint64_t ContentHash(std::string_view AText)
{
    uint64_t hash = 14695981039346656037ULL;
    // Taken as unsigned, so bytes above 127 hash alike whether or not char is signed.
    for (unsigned char c : AText) {
        hash ^= c;
        hash *= 1099511628211ULL;
    }
    return hash;
}

std::string ComposeRecoveryCopy(const TRecoveryCopy& ACopy)
{
    std::string text(COPY_FIRST_LINE);
    text += "\nEditor=";
    text += EditorKey(ACopy.Editor);
    // Escaped to stay on one line, because the header is read line by line and its first blank
    // line ends it.
    text += "\nFile=" + EscapeForOneLine(ACopy.FilePath);
    text += "\nBase=" + (ACopy.BaseFileHash ? Hex64(*ACopy.BaseFileHash) : std::string("none"));
    text += "\nWriter=" + EscapeForOneLine(ACopy.WriterTag);
    text += "\nWritten=" + std::to_string(static_cast<int64_t>(ACopy.WrittenAt));
    // Counts the bytes of the raw text, which lets the parser notice a copy of the wrong size.
    text += "\nLength=" + std::to_string(ACopy.Text.size());
    text += "\n\n";
    text += ACopy.Text;
    return text;
}

std::optional<TRecoveryCopy> ParseRecoveryCopy(std::string_view AFileText)
{
    // The first blank line ends the header; later ones belong to the text.
    const size_t headerEnd = AFileText.find("\n\n");
    if (headerEnd == std::string_view::npos)
        return std::nullopt;
    // Includes the newline of the last header line, so the search for a line end in the loop
    // always succeeds.
    const std::string_view header = AFileText.substr(0, headerEnd + 1);
    const std::string_view body = AFileText.substr(headerEnd + 2);
    std::map<std::string, std::string, std::less<>> values;
    size_t start = 0;
    bool first = true;
    while (start < header.size()) {
        const size_t end = header.find('\n', start);
        const std::string_view line = header.substr(start, end - start);
        start = end + 1;
        if (first) {
            if (line != COPY_FIRST_LINE)
                return std::nullopt;
            first = false;
            continue;
        }
        // Splits at the first equals sign only, so "File=/a=b.glsl" gives the path "/a=b.glsl".
        // Unknown keys are accepted and ignored, and a repeated key keeps its last value.
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos)
            return std::nullopt;
        const std::optional<std::string> value = UnescapeOneLine(line.substr(equals + 1));
        if (!value)
            return std::nullopt;
        values[std::string(line.substr(0, equals))] = *value;
    }
    // With every key present, the lookups by operator[] below never insert an empty value.
    for (const char* key : {"Editor", "File", "Base", "Writer", "Written", "Length"})
        if (values.find(key) == values.end())
            return std::nullopt;

    TRecoveryCopy copy;
    if (values["Editor"] == "shader")
        copy.Editor = TRecoveryEditor::Shader;
    else if (values["Editor"] == "timings")
        copy.Editor = TRecoveryEditor::Timings;
    else
        return std::nullopt;
    copy.FilePath = values["File"];
    if (copy.FilePath.empty() || copy.FilePath.front() != '/')
        return std::nullopt;
    // "none" means that no file content was known when the text was shown; anything else must be a
    // full hash.
    if (values["Base"] != "none") {
        copy.BaseFileHash = ParseHex64(values["Base"]);
        if (!copy.BaseFileHash)
            return std::nullopt;
    }
    copy.WriterTag = values["Writer"];
    const std::optional<int64_t> written = ParseCount(values["Written"]);
    const std::optional<int64_t> length = ParseCount(values["Length"]);
    // A copy cut short (or grown) is not the copy that was written.
    if (!written || !length || static_cast<size_t>(*length) != body.size())
        return std::nullopt;
    copy.WrittenAt = static_cast<std::time_t>(*written);
    copy.Text = std::string(body);
    // Timings text must also parse as a grid, while shader text is taken as it stands.
    if (copy.Editor == TRecoveryEditor::Timings && !ParseTimingsGridText(copy.Text))
        return std::nullopt;
    return copy;
}

// Brings a file's content into the form its editor holds, so it can be compared with the text of a
// copy. Timings rows are read and composed anew, so the comparison is between composed grid texts
// and not raw file bytes.
std::optional<std::string> EditorTextOfFile(TRecoveryEditor AEditor, std::string_view AFileText)
{
    if (AEditor == TRecoveryEditor::Shader)
        return std::string(AFileText);
    try {
        return ComposeTimingsGridText(ReadTimingsGridRows(AFileText));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::string DefaultRecoveryDirectory()
{
    return Platform::UserStateDirectory() + "/introforger-studio/recovery/";
}

std::string RecoveryQuestionText(const TRecoveryOffer& AOffer)
{
    const TRecoveryCopy& copy = AOffer.Copy;
    char written[32] = "";
    const std::tm local = Platform::LocalTime(copy.WrittenAt);
    std::strftime(written, sizeof written, "%Y-%m-%d %H:%M", &local);
    std::string text = "The studio ended without saving your last changes to\n\n    " + copy.FilePath +
                       "\n\nin the " + EditorCaption(copy.Editor) + " (recovery copy written " + written + ").\n\n";
    // An unchanged file needs no extra paragraph; the other two states tell the user what
    // restoring would mean.
    switch (AOffer.FileState) {
    case TRecoveryFileState::Unchanged:
        break;
    case TRecoveryFileState::ChangedSince:
        text += "The file has been changed on disk since then. Restoring shows your recovered text in place of the "
                "file's newer text.\n\n";
        break;
    case TRecoveryFileState::Missing:
        text += "The file no longer exists, so the text cannot be restored into the editor now.\n\n";
        break;
    }
    text += "Restore: the recovered text goes into the editor as unsaved changes; the file stays as it is until you "
            "save.\nDiscard: the recovered text is deleted.\nDecide later: the question comes again at the next "
            "start.";
    return text;
}

// ---- TRecoveryStore -------------------------------------------------------------------------

TRecoveryStore::TRecoveryStore(std::string ADirectory) : FDirectory(WithTrailingDelimiter(std::move(ADirectory))) {}

// The same editor, file and writer always give the same path, so a later write replaces the
// earlier copy. The hash covers the full path and separates files of one name in different
// folders; the writer tag separates processes editing the same file. For "/p/main.glsl" and tag
// "t1" the name is "shader-main.glsl-", 16 hex digits, then "-t1.recovery".
std::string TRecoveryStore::CopyPathFor(TRecoveryEditor AEditor, const std::string& AFilePath,
                                        const std::string& AWriterTag) const
{
    const std::string name = std::filesystem::path(AFilePath).filename().string();
    return FDirectory + EditorKey(AEditor) + "-" + FileNamePart(name, 40) + "-" + Hex64(ContentHash(AFilePath)) + "-" +
           FileNamePart(AWriterTag, 40) + std::string(COPY_EXTENSION);
}

std::string TRecoveryStore::Write(const TRecoveryCopy& ACopy) const
{
    std::error_code error;
    // True only when the folder was newly created, so an existing folder keeps its permissions. A
    // new one is opened to its owner alone.
    if (std::filesystem::create_directories(FDirectory, error))
        std::filesystem::permissions(FDirectory, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace, error);
    const std::string path = CopyPathFor(ACopy.Editor, ACopy.FilePath, ACopy.WriterTag);
    SaveStringToFileAtomically(path, ComposeRecoveryCopy(ACopy));
    return path;
}

void TRecoveryStore::Remove(const std::string& ACopyPath) const
{
    // The error is dropped on purpose of the signature: removal reports nothing, and a copy
    // already gone is no error.
    std::error_code error;
    std::filesystem::remove(ACopyPath, error);
}

std::vector<TRecoveryOffer> TRecoveryStore::FindLeftBehind(const std::string& AProjectDirectory) const
{
    std::vector<TRecoveryOffer> offers;
    std::error_code error;
    std::filesystem::directory_iterator entries(FDirectory, error);
    // A folder that does not exist or cannot be opened simply means no offers.
    if (error)
        return offers;
    for (const std::filesystem::directory_entry& entry : entries) {
        const std::string path = entry.path().string();
        if (!entry.is_regular_file(error) || !entry.path().filename().string().ends_with(COPY_EXTENSION))
            continue;
        const std::optional<std::string> copyText = ReadFileIfThere(path);
        std::optional<TRecoveryCopy> copy = copyText ? ParseRecoveryCopy(*copyText) : std::nullopt;
        // These copies are skipped but stay on disk; one whose writer still runs belongs to that
        // process.
        if (!copy || !LiesInFolder(copy->FilePath, AProjectDirectory) || Platform::IsProcessTagRunning(copy->WriterTag))
            continue;
        // The copy is moved into the offer, so from here on only offer.Copy may be read.
        TRecoveryOffer offer {path, std::move(*copy), TRecoveryFileState::Unchanged};
        const std::optional<std::string> fileText = ReadFileIfThere(offer.Copy.FilePath);
        if (!fileText) {
            offer.FileState = TRecoveryFileState::Missing;
        } else {
            // The file already holds the recovered text, so there is nothing to restore; this is
            // the only case in which the scan deletes a copy. A timings file that cannot be read
            // as rows gives no value, which never equals a text, so its copy is kept.
            if (EditorTextOfFile(offer.Copy.Editor, *fileText) == offer.Copy.Text) {
                Remove(path);
                continue;
            }
            // A copy without a base hash also counts as changed, since an empty optional never
            // equals a hash.
            if (offer.Copy.BaseFileHash != ContentHash(*fileText))
                offer.FileState = TRecoveryFileState::ChangedSince;
        }
        offers.push_back(std::move(offer));
    }
    // Oldest first. The path breaks ties, because the directory is listed in no specified order.
    std::stable_sort(offers.begin(), offers.end(), [](const TRecoveryOffer& A, const TRecoveryOffer& B) {
        return A.Copy.WrittenAt != B.Copy.WrittenAt ? A.Copy.WrittenAt < B.Copy.WrittenAt : A.CopyPath < B.CopyPath;
    });
    return offers;
}

// ---- TRecoveryTracker -----------------------------------------------------------------------

TRecoveryTracker::TRecoveryTracker(TRecoveryEditor AEditor, TRecoveryStore AStore)
    : FEditor(AEditor), FStore(std::move(AStore)), FWriterTag(Platform::CurrentProcessTag())
{
}

// Sets the baseline for the changes that follow. Showing the same path again makes its copy
// obsolete; switching to another file only lets go of the old copy.
void TRecoveryTracker::FileShown(const std::string& AFilePath, std::optional<std::string_view> AFileText,
                                 std::string_view AEditorText)
{
    if (AFilePath == FFilePath)
        RemoveCopy();
    else
        FCopyPath.reset(); // stays on disk for the next start
    FFilePath = AFilePath;
    // Two hashes are needed: that of the file's bytes goes into each copy to detect later changes
    // on disk, and that of the editor's text tells whether anything is unsaved. For timings the
    // two texts can differ.
    FBaseFileHash = AFileText ? std::optional<uint64_t>(ContentHash(*AFileText)) : std::nullopt;
    FBaseTextHash = ContentHash(AEditorText);
}

void TRecoveryTracker::TextChanged(std::string_view AEditorText)
{
    // Without a path there is no file to which the text could be restored.
    if (FFilePath.empty())
        return;
    // Undoing back to the baseline leaves nothing unsaved, so the copy goes as well.
    if (ContentHash(AEditorText) == FBaseTextHash) {
        RemoveCopy();
        return;
    }
    TRecoveryCopy copy;
    copy.Editor = FEditor;
    copy.FilePath = FFilePath;
    copy.Text = std::string(AEditorText);
    copy.BaseFileHash = FBaseFileHash;
    copy.WriterTag = FWriterTag;
    copy.WrittenAt = std::time(nullptr);
    try {
        FCopyPath = FStore.Write(copy);
        FLastWriteFailed = false;
    } catch (const std::exception& AError) {
        // Only the first of several failures in a row is thrown, so typing on does not repeat the
        // message. The flag clears when a write succeeds or in FileMoved.
        const bool alreadyReported = FLastWriteFailed;
        FLastWriteFailed = true;
        if (!alreadyReported)
            throw Exception(std::string("The recovery copy of your unsaved changes could not be written (they are "
                                        "still in the editor): ") +
                            AError.what());
    }
}

void TRecoveryTracker::Discard()
{
    // The baseline stays, so the next TextChanged with a differing text writes a new copy.
    RemoveCopy();
}

// The baseline hashes stay as they were, so text that was unsaved before the move still counts as
// unsaved under the new path.
void TRecoveryTracker::FileMoved(const std::string& ANewPath, std::string_view AEditorText)
{
    if (ANewPath == FFilePath)
        return;
    // Set aside first, because TextChanged stores the new copy's path in FCopyPath.
    const std::optional<std::string> oldCopy = FCopyPath;
    FFilePath = ANewPath;
    FCopyPath.reset();
    bool written = true;
    try {
        TextChanged(AEditorText);
    } catch (const std::exception&) {
        // The editor's next change tries again and reports it.
        FLastWriteFailed = false;
        written = false;
    }
    // The old copy goes once the new one holds the text (or there is nothing to hold).
    if (oldCopy && written)
        FStore.Remove(*oldCopy);
}

std::optional<std::string> TRecoveryTracker::CopyPath() const
{
    return FCopyPath;
}

// Does nothing until this tracker has written a copy, and clearing the path makes a second call
// harmless.
void TRecoveryTracker::RemoveCopy()
{
    if (FCopyPath)
        FStore.Remove(*FCopyPath);
    FCopyPath.reset();
}
