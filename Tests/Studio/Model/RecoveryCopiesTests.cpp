// Recovery copies of unsaved editor text, without a window: the copy's file form, the grid
// as text, where copies live, which copies the next start offers and what the question
// says, and when an editor's tracker writes or removes its copy.

#include "Model/URecoveryCopies.h"
#include "Model/UTimingsGridText.h"

#include "Common/UTextFiles.h"
#include "Platform/PlatformSession.h"
#include "Support/TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// Holds one timing that refers to one string, which gives the tests a grid row whose text can be
// edited.
const char* const TIMINGS_FILE = "; the texts\n"
                                 "; __STRINGS_START__\n"
                                 "_string0: DEFINE_STRING 'Hello' END_STRING\n"
                                 "; __STRINGS_END__\n"
                                 "; __TIMINGS_START__\n"
                                 "DEFINE_TIMING TIMING_TIME(4,0.00000,88200) TIMING_ALIAS('') TIMING_CUSTOM(0) "
                                 "TIMING_STRING(0,_string0)  ; greeting\n"
                                 "; __TIMINGS_END__\n";

// Every value is fixed, so the tests can search the composed form for exact parts such as
// Base=0123456789abcdef and change one field at a time.
TRecoveryCopy SampleCopy()
{
    TRecoveryCopy copy;
    copy.Editor = TRecoveryEditor::Shader;
    copy.FilePath = "/home/me/intro/shader.glsl";
    copy.Text = "void main() {\n\tgl_FragColor = vec4(1.0);\n}\n\n";
    copy.BaseFileHash = 0x0123456789abcdefULL;
    copy.WriterTag = "4242:98765";
    copy.WrittenAt = 1765000000;
    return copy;
}

TEST(RecoveryCopyForm, ComposedCopiesReadBackExactly)
{
    TRecoveryCopy odd = SampleCopy();
    odd.Editor = TRecoveryEditor::Timings;
    // The header holds one Name=value pair a line, so a line feed in the path would split it
    // unless it is escaped; the backslash and the equals sign try the escaping itself.
    odd.FilePath = "/home/me/odd\nname\\with=equals/timings_and_texts.inc";
    // Tabs part the cells and line feeds end the rows, so the ones inside these cells have to
    // survive two forms: the grid text and the copy around it.
    odd.Text = ComposeTimingsGridText({{{"1", "4", "", "a\tb", "0", "0", "two\rlines\n"}}});
    odd.BaseFileHash.reset();
    TRecoveryCopy empty = SampleCopy();
    empty.Text.clear();
    for (const TRecoveryCopy& copy : {SampleCopy(), odd, empty}) {
        const std::string text = ComposeRecoveryCopy(copy);
        EXPECT_EQ(ParseRecoveryCopy(text), copy) << text;
    }
}

TEST(RecoveryCopyForm, AnythingButACompleteCopyIsRejected)
{
    const std::string good = ComposeRecoveryCopy(SampleCopy());
    // If AFrom is not in the copy, find gives npos and replace throws out_of_range. A changed file
    // form therefore fails the test and cannot slip through as a case that altered nothing.
    auto replaced = [&](const std::string& AFrom, const std::string& ATo) {
        std::string text = good;
        text.replace(text.find(AFrom), AFrom.size(), ATo);
        return text;
    };
    // The sample's text ends in two line feeds, so without its last byte it still looks like a
    // whole text; only the length in the header tells that something was lost. The same length
    // rules out the extra byte.
    const std::string cases[] = {
        "",
        good.substr(0, good.size() - 1),     // cut short
        good + "x",                          // grown
        replaced("recovery copy 1", "recovery copy 2"),
        replaced("Editor=shader", "Editor=music"),
        replaced("File=/home", "File=home"), // not absolute
        replaced("Base=0123456789abcdef", "Base=12"),
        replaced("Length=", "Size="),
        "Introforger Studio recovery copy 1\nEditor=timings\nFile=/a\nBase=none\nWriter=1:1\nWritten=1\nLength=3\n\n"
        "1\t2\n", // a grid row with two cells
    };
    for (const std::string& text : cases)
        EXPECT_FALSE(ParseRecoveryCopy(text).has_value()) << text;
}

TEST(RecoveryGridText, RowsRoundTripWithEveryCellAsTyped)
{
    // The grid text does not judge what a cell holds: 4.5x comes back as typed, and seven empty
    // cells are still a row.
    const std::vector<TTimingsGridRow> rows = {
        {{"1", "0", "ALIAS", "comment", "3", "0", "Hello"}},
        {{"0", "4.5x", "", "", "", "1", "back\\slash\ttab\r\nbreaks"}},
        {{"", "", "", "", "", "", ""}},
    };
    const std::string text = ComposeTimingsGridText(rows);
    // Three rows give three line feeds although one cell holds a line feed too: breaks inside a
    // cell are escaped, so a line feed in the text ends a row and nothing else.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3);
    EXPECT_EQ(ParseTimingsGridText(text), rows);
    // An empty text is a grid without rows, which is not the same as the empty optional that the
    // rejected texts below give.
    EXPECT_EQ(ParseTimingsGridText(""), std::vector<TTimingsGridRow>());
    EXPECT_FALSE(ParseTimingsGridText("1\t2\t3\t4\t5\t6\t7").has_value());      // no final line feed
    EXPECT_FALSE(ParseTimingsGridText("1\t2\t3\t4\t5\t6\t7\t8\n").has_value()); // a cell too many
    EXPECT_FALSE(ParseTimingsGridText("1\t2\t3\t4\t5\t6\t\\x\n").has_value());  // unknown escape
}

TEST(RecoveryStoreLocation, CopiesLiveUnderTheStateFolderNamedByEditorFileAndRun)
{
    const char* previous = std::getenv("XDG_STATE_HOME");
    // The text is copied because setenv may invalidate the pointer. Afterwards previous serves
    // only to tell an unset variable from an empty one, which decides between setenv and unsetenv
    // when the old state is put back.
    const std::string saved = previous != nullptr ? previous : "";
    setenv("XDG_STATE_HOME", "/somewhere/state/", 1);
    EXPECT_EQ(DefaultRecoveryDirectory(), "/somewhere/state/introforger-studio/recovery/");
    setenv("XDG_STATE_HOME", "relative/state", 1); // not absolute: ignored
    EXPECT_EQ(DefaultRecoveryDirectory(), Platform::UserStateDirectory() + "/introforger-studio/recovery/");
    EXPECT_THAT(DefaultRecoveryDirectory(), HasSubstr("/.local/state/"));
    if (previous != nullptr)
        setenv("XDG_STATE_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_STATE_HOME");

    const TRecoveryStore store("/state/recovery");
    const std::string shaderCopy = store.CopyPathFor(TRecoveryEditor::Shader, "/a/project/shader.glsl", "12:34");
    EXPECT_EQ(shaderCopy.rfind("/state/recovery/shader-shader.glsl-", 0), 0u) << shaderCopy;
    // The colon of the run's tag becomes an underscore in the file name: 12:34 ends it as 12_34.
    // What stands between the prefix and this ending has to tell /a/project from /b/project, as
    // the file name alone is the same in both.
    EXPECT_TRUE(shaderCopy.ends_with("-12_34.recovery")) << shaderCopy;
    // Same file name in another project, another editor, another run: another copy.
    EXPECT_NE(store.CopyPathFor(TRecoveryEditor::Shader, "/b/project/shader.glsl", "12:34"), shaderCopy);
    EXPECT_NE(store.CopyPathFor(TRecoveryEditor::Timings, "/a/project/shader.glsl", "12:34"), shaderCopy);
    EXPECT_NE(store.CopyPathFor(TRecoveryEditor::Shader, "/a/project/shader.glsl", "56:78"), shaderCopy);
}

TEST(RecoveryProcessTags, OnlyTheRunningProcessIsRunning)
{
    // A tag is the process id and the start time, joined by a colon. The id alone would not do, as
    // systems use ids again: a new process with an old id would make an ended run look alive, and
    // its copies would not be offered.
    const std::string own = Platform::CurrentProcessTag();
    EXPECT_TRUE(Platform::IsProcessTagRunning(own));
    // The same process id with another start time is another process.
    EXPECT_FALSE(Platform::IsProcessTagRunning(own.substr(0, own.find(':')) + ":1"));
    EXPECT_FALSE(Platform::IsProcessTagRunning(EndedProcessTag()));
    for (const char* tag : {"", ":", "abc:1", "12", "-1:5"})
        EXPECT_FALSE(Platform::IsProcessTagRunning(tag)) << tag;
}

class RecoveryStoreTest : public testing::Test {
protected:
    TTempFolder Folder;
    TRecoveryStore Store {Folder / "state/recovery"};
    std::string ProjectDir = Folder / "project/";

    // A copy left behind by an ended run for a file of the project.
    std::string LeaveCopy(TRecoveryEditor AEditor, const std::string& AFile, const std::string& AText,
                          std::optional<std::string_view> ABaseFileText, std::time_t AWrittenAt = 1765000000)
    {
        TRecoveryCopy copy;
        copy.Editor = AEditor;
        copy.FilePath = AFile;
        copy.Text = AText;
        // The hash is of the file's text as the editor loaded it, not of the edited text.
        // Comparing it with the file on disk later tells Unchanged from ChangedSince.
        if (ABaseFileText)
            copy.BaseFileHash = ContentHash(*ABaseFileText);
        // FindLeftBehind holds back the copies of a running process, so the tag has to be that of
        // one that has ended.
        copy.WriterTag = EndedProcessTag();
        copy.WrittenAt = AWrittenAt;
        return Store.Write(copy);
    }
};

TEST_F(RecoveryStoreTest, TheFolderIsPrivateAndACopyIsWrittenWhole)
{
    const std::string file = Folder.Write("project/shader.glsl", "old");
    const std::string path = LeaveCopy(TRecoveryEditor::Shader, file, "new text", std::string_view("old"));
    struct stat info {};
    ASSERT_EQ(stat(Store.Directory().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    const std::optional<TRecoveryCopy> copy = ParseRecoveryCopy(Folder.Read("state/recovery/" +
                                                                            std::filesystem::path(path).filename().string()));
    ASSERT_TRUE(copy.has_value());
    EXPECT_EQ(copy->Text, "new text");
    EXPECT_EQ(copy->FilePath, file);
    // Only the copy lies in the folder: no temporary file is left.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Store.Directory()), {}), 1);
}

// The copies carry the times 300, 100, 200 and 400 in the order they are written, so the order of
// writing cannot pass for the order of age. The offers have to come as timings, changed, shader,
// gone.
TEST_F(RecoveryStoreTest, TheNextStartOffersCopiesOfEndedRunsForTheProjectsFilesWithTheFilesState)
{
    const std::string shader = Folder.Write("project/shader.glsl", "void main(){}\n");
    const std::string timings = Folder.Write("project/timings_and_texts.inc", TIMINGS_FILE);
    const std::string changed = Folder.Write("project/other.glsl", "changed by another program\n");
    const std::string gone = Folder / "project/gone.glsl";
    const std::string elsewhere = Folder.Write("other-project/shader.glsl", "x");

    const std::string shaderCopy =
        LeaveCopy(TRecoveryEditor::Shader, shader, "void main(){ edited }\n", std::string_view("void main(){}\n"), 300);
    const std::optional<std::string> grid = EditorTextOfFile(TRecoveryEditor::Timings, TIMINGS_FILE);
    ASSERT_TRUE(grid.has_value());
    std::vector<TTimingsGridRow> rows = ParseTimingsGridText(*grid).value();
    rows[0].Cells[tgcText] = "Hello, edited";
    LeaveCopy(TRecoveryEditor::Timings, timings, ComposeTimingsGridText(rows), std::string_view(TIMINGS_FILE), 100);
    // The base text differs from what lies on disk, which makes this copy ChangedSince. The next
    // one names a file that was never written here and so becomes Missing.
    LeaveCopy(TRecoveryEditor::Shader, changed, "my edit\n", std::string_view("as I loaded it\n"), 200);
    LeaveCopy(TRecoveryEditor::Shader, gone, "still mine\n", std::string_view("was there\n"), 400);
    LeaveCopy(TRecoveryEditor::Shader, elsewhere, "another project's\n", std::string_view("x"));
    // A copy of a run that still goes on (another studio on the same project) is not offered.
    TRecoveryCopy live;
    // The same file as the first copy, so only the tag of the running process keeps this one out
    // of the offers.
    live.FilePath = shader;
    live.Text = "being edited right now";
    live.WriterTag = Platform::CurrentProcessTag();
    const std::string liveCopy = Store.Write(live);
    // Files of the folder that are not copies are left alone.
    Folder.Write("state/recovery/notes.txt", "mine");
    // The header stops after its second line, so the text does not parse; the scan has to pass
    // over the file without failing and without deleting it.
    Folder.Write("state/recovery/broken.recovery", "Introforger Studio recovery copy 1\nEditor=shader\n");

    const std::vector<TRecoveryOffer> offers = Store.FindLeftBehind(ProjectDir);
    // An assert, since the lines below index four entries. The other project's copy, the live one
    // and the broken one are not among them.
    ASSERT_EQ(offers.size(), 4u);
    EXPECT_EQ(offers[0].Copy.FilePath, timings); // oldest first
    EXPECT_EQ(offers[0].Copy.Editor, TRecoveryEditor::Timings);
    EXPECT_EQ(offers[0].FileState, TRecoveryFileState::Unchanged);
    EXPECT_EQ(offers[1].Copy.FilePath, changed);
    EXPECT_EQ(offers[1].FileState, TRecoveryFileState::ChangedSince);
    EXPECT_EQ(offers[2].Copy.FilePath, shader);
    EXPECT_EQ(offers[2].CopyPath, shaderCopy);
    EXPECT_EQ(offers[2].FileState, TRecoveryFileState::Unchanged);
    EXPECT_TRUE(offers[2].CanRestore());
    EXPECT_EQ(offers[3].Copy.FilePath, gone);
    EXPECT_EQ(offers[3].FileState, TRecoveryFileState::Missing);
    EXPECT_FALSE(offers[3].CanRestore());
    EXPECT_TRUE(std::filesystem::exists(liveCopy));
    EXPECT_TRUE(Folder.Exists("state/recovery/notes.txt"));
    EXPECT_TRUE(Folder.Exists("state/recovery/broken.recovery"));

    // The other project gets its own copy when it is opened.
    ASSERT_EQ(Store.FindLeftBehind(Folder / "other-project").size(), 1u);
    // Nothing of a folder whose name only begins like the project's.
    EXPECT_TRUE(Store.FindLeftBehind(Folder / "proj").empty());
    // A store whose folder was never made gives an empty list, not an error.
    EXPECT_TRUE(TRecoveryStore(Folder / "no-such-folder").FindLeftBehind(ProjectDir).empty());
}

// Both copies have a base that differs from the file on disk, yet that does not count here: equal
// text decides. For timings the comparison is between grid texts, so the copy matches although it
// holds none of the file's markers or macros.
TEST_F(RecoveryStoreTest, ACopyThatTheFileAlreadyHoldsIsRemovedInsteadOfOffered)
{
    const std::string shader = Folder.Write("project/shader.glsl", "saved by hand\n");
    const std::string timings = Folder.Write("project/timings_and_texts.inc", TIMINGS_FILE);
    const std::string shaderCopy =
        LeaveCopy(TRecoveryEditor::Shader, shader, "saved by hand\n", std::string_view("before\n"));
    // The grid as the file gives it, though the file's bytes changed since.
    const std::string timingsCopy = LeaveCopy(TRecoveryEditor::Timings, timings,
                                              *EditorTextOfFile(TRecoveryEditor::Timings, TIMINGS_FILE),
                                              std::string_view("other bytes"));
    // This call does the removing, so it has to come before the checks that the copies are gone.
    EXPECT_TRUE(Store.FindLeftBehind(ProjectDir).empty());
    EXPECT_FALSE(std::filesystem::exists(shaderCopy));
    EXPECT_FALSE(std::filesystem::exists(timingsCopy));
}

TEST(RecoveryQuestion, NamesTheFileTheEditorAndWhatRestoringDoes)
{
    TRecoveryOffer offer;
    // FileState keeps its default here, and the question has to read as for an unchanged file.
    offer.Copy = SampleCopy();
    const std::string unchanged = RecoveryQuestionText(offer);
    EXPECT_THAT(unchanged, HasSubstr("/home/me/intro/shader.glsl"));
    EXPECT_THAT(unchanged, HasSubstr("shader editor"));
    EXPECT_THAT(unchanged, HasSubstr("unsaved changes"));
    EXPECT_THAT(unchanged, HasSubstr("the file stays as it is until you save"));
    EXPECT_THAT(unchanged, HasSubstr("Decide later: the question comes again at the next start"));
    EXPECT_THAT(unchanged, Not(HasSubstr("changed on disk")));

    offer.FileState = TRecoveryFileState::ChangedSince;
    EXPECT_THAT(RecoveryQuestionText(offer), HasSubstr("The file has been changed on disk since"));
    offer.FileState = TRecoveryFileState::Missing;
    EXPECT_THAT(RecoveryQuestionText(offer), HasSubstr("The file no longer exists"));
    offer.Copy.Editor = TRecoveryEditor::Timings;
    EXPECT_THAT(RecoveryQuestionText(offer), HasSubstr("timings and texts editor"));
}

class RecoveryTrackerTest : public RecoveryStoreTest {
protected:
    TRecoveryTracker Tracker {TRecoveryEditor::Shader, Store};
    std::string File = Folder.Write("project/shader.glsl", "saved\n");

    // Gives the text of the copy on disk, or a marker both when the tracker has no path and when
    // nothing lies at that path, so a failed comparison shows which of the two sides was missing.
    std::string CopyText() const
    {
        const std::optional<std::string> path = Tracker.CopyPath();
        if (!path || !std::filesystem::exists(*path))
            return "(no copy)";
        return ParseRecoveryCopy(LoadFileToString(*path))->Text;
    }
};

TEST_F(RecoveryTrackerTest, ACopyExistsExactlyWhileTheTextDiffersFromTheFile)
{
    Tracker.TextChanged("typed before any file"); // no file shown: nothing to recover into
    EXPECT_FALSE(Tracker.CopyPath().has_value());

    // After the path come the file's own text, whose hash becomes the copy's base, and the text
    // the editor shows, with which later texts are compared.
    Tracker.FileShown(File, std::string_view("saved\n"), "saved\n");
    Tracker.TextChanged("saved\n");
    EXPECT_FALSE(Tracker.CopyPath().has_value());
    Tracker.TextChanged("saved\nedit 1\n");
    EXPECT_EQ(CopyText(), "saved\nedit 1\n");
    // Kept aside because the tracker gives no path once the copy is gone.
    const std::string copyPath = *Tracker.CopyPath();
    const std::optional<TRecoveryCopy> copy = ParseRecoveryCopy(LoadFileToString(copyPath));
    EXPECT_EQ(copy->FilePath, File);
    EXPECT_EQ(copy->BaseFileHash, ContentHash("saved\n"));
    EXPECT_EQ(copy->WriterTag, Platform::CurrentProcessTag());
    Tracker.TextChanged("saved\nedit 2\n");
    EXPECT_EQ(CopyText(), "saved\nedit 2\n");
    // Undone back to the file's text: nothing to recover.
    Tracker.TextChanged("saved\n");
    EXPECT_FALSE(std::filesystem::exists(copyPath));

    // Saved: the copy goes.
    Tracker.TextChanged("new\n");
    // The copy's name depends on the editor, the file and the run, none of which changed, so
    // copyPath names this new copy too.
    ASSERT_TRUE(Tracker.CopyPath().has_value());
    // A save reaches the tracker as FileShown for the same path with the new text. That removes
    // the copy, whereas showing another path leaves it in place.
    Tracker.FileShown(File, std::string_view("new\n"), "new\n");
    EXPECT_FALSE(std::filesystem::exists(copyPath));
    EXPECT_FALSE(Tracker.CopyPath().has_value());

    // Discarded: the copy goes.
    Tracker.TextChanged("newer\n");
    ASSERT_TRUE(Tracker.CopyPath().has_value());
    Tracker.Discard();
    EXPECT_FALSE(std::filesystem::exists(copyPath));
}

TEST_F(RecoveryTrackerTest, UnsavedChangesOfAFileTheEditorLeftStayForTheNextStart)
{
    Tracker.FileShown(File, std::string_view("saved\n"), "saved\n");
    Tracker.TextChanged("never saved\n");
    const std::string copyPath = *Tracker.CopyPath();
    const std::string other = Folder.Write("project/other.glsl", "other\n");
    // Showing another file lets go of the first copy without deleting it, as its text was never
    // saved. From here CopyPath and Discard concern the new file only.
    Tracker.FileShown(other, std::string_view("other\n"), "other\n");
    EXPECT_TRUE(std::filesystem::exists(copyPath));
    EXPECT_FALSE(Tracker.CopyPath().has_value());
    Tracker.Discard(); // of the other file: the first file's copy is not this editor's to throw away now
    EXPECT_TRUE(std::filesystem::exists(copyPath));
}

TEST_F(RecoveryTrackerTest, TheCopyFollowsAFileThatMovedWithTheProject)
{
    Tracker.FileShown(File, std::string_view("saved\n"), "saved\n");
    Tracker.TextChanged("unsaved\n");
    const std::string oldCopy = *Tracker.CopyPath();
    const std::string moved = Folder.Write("moved/shader.glsl", "saved\n");
    // The copy records the path of its file, so a move means a new copy under the new path and the
    // removal of the old one. The second argument is the text now in the editor, which becomes the
    // new copy's text.
    Tracker.FileMoved(moved, "unsaved\n");
    EXPECT_FALSE(std::filesystem::exists(oldCopy));
    EXPECT_EQ(CopyText(), "unsaved\n");
    EXPECT_EQ(ParseRecoveryCopy(LoadFileToString(*Tracker.CopyPath()))->FilePath, moved);
    // Without unsaved changes nothing follows.
    Tracker.FileShown(moved, std::string_view("saved\n"), "saved\n");
    Tracker.FileMoved(Folder / "again/shader.glsl", "saved\n");
    EXPECT_FALSE(Tracker.CopyPath().has_value());
}

TEST_F(RecoveryTrackerTest, AFailedWriteIsReportedOnceNotAtEveryPauseInTyping)
{
    // The copies' folder cannot be made: a file stands where it should be.
    TRecoveryTracker blocked(TRecoveryEditor::Shader, TRecoveryStore(Folder.Write("blocker", "") + "/recovery"));
    blocked.FileShown(File, std::string_view("saved\n"), "saved\n");
    // Caught by hand, not with EXPECT_THROW, because the message is checked as well: the user has
    // to learn that the text itself is not lost. ADD_FAILURE does not throw, so the checks below
    // still run.
    try {
        blocked.TextChanged("edit 1");
        ADD_FAILURE() << "no error";
    } catch (const std::exception& AError) {
        EXPECT_THAT(AError.what(), HasSubstr("recovery copy"));
        EXPECT_THAT(AError.what(), HasSubstr("still in the editor"));
    }
    // The folder still cannot be made, but the failure has been reported once and further edits
    // stay quiet. CopyPath remains empty throughout, so no caller is pointed to a copy that does
    // not exist.
    EXPECT_NO_THROW(blocked.TextChanged("edit 2"));
    EXPECT_NO_THROW(blocked.TextChanged("edit 3"));
    EXPECT_FALSE(blocked.CopyPath().has_value());
}

} // namespace
