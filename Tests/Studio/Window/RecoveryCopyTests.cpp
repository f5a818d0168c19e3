// Recovery copies on the real editors and the real start-up: the shader editor and the
// timings editor write a copy of unsaved changes a moment after the last change and remove
// it on save or discard; the main window's start offers a copy that an ended studio left
// behind and restores it into its editor as unsaved text, never into the file. One test
// types into a real studio process, kills it and starts the next one.

#include "Common/UTextFiles.h"
#include "Engine/UEngine.h"
#include "Model/URecoveryCopies.h"
#include "Model/UTimingsGridText.h"
#include "Support/UStudioTestProject.h"
#include "UGuard.h"
#include "UMainForm.h"
#include "UShaderEditorForm.h"
#include "UTimingsAndTextsEditorForm.h"

#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <csignal>
#include <memory>

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// Joined directly onto ProjectDir(), so the project folder's path must end with a slash.
const char* const TIMINGS_FILE = "timings_and_texts.inc";

std::string StdText(const QString& AText)
{
    return AText.toStdString();
}

// The per-user state folder of one test, with the recovery copies in it.
class RecoveryTest : public testing::Test {
protected:
    // Runs before the members of the derived fixtures are built. An editor form held by value
    // there therefore already finds the temporary state folder in the environment, and its errors
    // already land in Errors instead of in a dialog.
    RecoveryTest()
    {
        const char* previous = std::getenv("XDG_STATE_HOME");
        // The value is copied before setenv runs, because changing the variable can invalidate the
        // pointer that getenv returned. An unset variable is kept as an empty string.
        FPreviousState = previous != nullptr ? previous : "";
        setenv("XDG_STATE_HOME", State.Path().c_str(), 1);
        SetErrorPresenter([this](QWidget*, const QString& AMessage) { Errors << AMessage; });
    }
    ~RecoveryTest() override
    {
        // The presenter captures this object, so it has to go before Errors is destroyed. Forms in
        // derived fixtures are destroyed earlier than this and can still report through it.
        SetErrorPresenter(nullptr);
        setenv("XDG_STATE_HOME", FPreviousState.c_str(), 1);
    }
    // A test passes only if no error message was presented while it ran. StartRecoveryTest
    // replaces this check with its own clean-up.
    void TearDown() override { EXPECT_TRUE(Errors.isEmpty()) << Errors.join("\n").toStdString(); }

    // Passing an error code makes a recovery folder that does not exist yet count as an empty list
    // instead of throwing. The order of the paths is whatever the file system gives.
    std::vector<std::string> CopyFiles() const
    {
        std::vector<std::string> files;
        std::error_code error;
        // A copy being written is a hidden temporary file until it is renamed into place.
        for (const auto& entry : std::filesystem::directory_iterator(State / "introforger-studio/recovery", error))
            if (!entry.path().filename().string().starts_with("."))
                files.push_back(entry.path().string());
        return files;
    }
    // Gives no value for a missing path, for a file that is gone and for text that does not parse,
    // so a test can poll it while the editor has not written its copy yet.
    static std::optional<TRecoveryCopy> ReadCopy(const std::optional<std::string>& APath)
    {
        if (!APath || !std::filesystem::exists(*APath))
            return std::nullopt;
        return ParseRecoveryCopy(LoadFileToString(*APath));
    }
    // The editor's debounce timer: checked for its real delay, then made quick for the test.
    static QTimer* QuickRecoveryTimer(QWidget* AForm)
    {
        // Call it once per form: the shortened interval of 50 ms would fail the check for at least
        // 1000 ms on a second call. The timer is found by its object name, which the editors must
        // keep.
        auto* timer = AForm->findChild<QTimer*>("RecoveryCopyTimer");
        EXPECT_NE(timer, nullptr);
        EXPECT_TRUE(timer->isSingleShot());
        EXPECT_GE(timer->interval(), 1000);
        EXPECT_LE(timer->interval(), 5000);
        timer->setInterval(50);
        return timer;
    }

    TTempFolder State;
    TStudioTestProject Project;
    // Filled by the presenter set in the constructor; a derived TearDown may empty it.
    QStringList Errors;

private:
    // What the destructor puts back, so that later tests in the same process do not inherit this
    // test's folder.
    std::string FPreviousState;
};

// ---- Shader editor ---------------------------------------------------------------------------

class ShaderEditorRecoveryTest : public RecoveryTest {
protected:
    // The window has to be exposed and active before the editor takes the focus, since Qt gives
    // keyboard focus to a widget of the active window. The timer is shortened before the first
    // key, so no change starts the long delay.
    void SetUp() override
    {
        Form = std::make_unique<TShaderEditorForm>(Engine);
        Form->SetFilePath(ShaderPath);
        Form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
        Form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
        Timer = QuickRecoveryTimer(Form.get());
        Editor()->setFocus();
    }

    QsciScintilla* Editor() const { return Form->findChild<QsciScintilla*>("UnprocessedTextMemo"); }
    std::string EditorText() const { return Editor()->text().toStdString(); }

    // The order of these members matters. ShaderPath is read to fill SavedShader, and the form,
    // declared after the engine it was built with, is destroyed before it.
    TEngine Engine;
    std::string ShaderPath = Project.ProjectDir() + "shader.glsl";
    std::string SavedShader = LoadFileToString(ShaderPath);
    std::unique_ptr<TShaderEditorForm> Form;
    QTimer* Timer = nullptr;
};

TEST_F(ShaderEditorRecoveryTest, TypingWritesACopyAfterAPauseAndSavingRemovesIt)
{
    EXPECT_FALSE(Form->GetRecoveryCopyPath().has_value());
    QTest::keyClicks(Editor(), "// first words");
    // Not at every keystroke: after the pause.
    EXPECT_TRUE(Timer->isActive());
    EXPECT_FALSE(Form->GetRecoveryCopyPath().has_value());
    // The shortened timer needs about 50 ms; the 3000 ms are a limit for slow machines and are not
    // waited out when the copy appears sooner.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ReadCopy(Form->GetRecoveryCopyPath()).has_value(); }, 3000));
    std::optional<TRecoveryCopy> copy = ReadCopy(Form->GetRecoveryCopyPath());
    EXPECT_EQ(copy->Editor, TRecoveryEditor::Shader);
    EXPECT_EQ(copy->FilePath, ShaderPath);
    EXPECT_EQ(copy->Text, EditorText());
    // The hash is that of the file the edits started from, not of the edited text. A later start
    // can compare it with the file to see whether something else changed it meanwhile.
    EXPECT_EQ(copy->BaseFileHash, ContentHash(SavedShader));
    // The copy lives in the state folder, nothing beside the project's files.
    EXPECT_EQ(Form->GetRecoveryCopyPath()->rfind(State / "introforger-studio/recovery/", 0), 0u);
    EXPECT_EQ(LoadFileToString(ShaderPath), SavedShader);

    QTest::keyClicks(Editor(), " and more");
    // Existence would prove nothing here, because the copy of the first words is still there.
    // Waiting for equal text shows that the second burst of typing replaced it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ReadCopy(Form->GetRecoveryCopyPath())->Text == EditorText(); }, 3000));
    // Kept by value before saving, because the form can no longer be asked for the path once it
    // has dropped the copy.
    const std::string copyPath = *Form->GetRecoveryCopyPath();

    QTest::keyClick(Form.get(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(LoadFileToString(ShaderPath), EditorText());
    EXPECT_FALSE(std::filesystem::exists(copyPath));
    // Three times the shortened interval, long enough for a timer still running from the last
    // keystroke to fire and write again.
    QTest::qWait(150); // the debounce does not bring it back
    EXPECT_FALSE(std::filesystem::exists(copyPath));
    EXPECT_TRUE(CopyFiles().empty());
}

TEST_F(ShaderEditorRecoveryTest, UndoingEveryChangeRemovesTheCopy)
{
    QTest::keyClicks(Editor(), "xyz");
    ASSERT_TRUE(QTest::qWaitFor([&] { return Form->GetRecoveryCopyPath().has_value(); }, 3000));
    const std::string copyPath = *Form->GetRecoveryCopyPath();
    // Loops until nothing is left to undo, so the test does not depend on how the editor groups
    // three typed letters into undo steps.
    while (Editor()->isUndoAvailable())
        Editor()->undo();
    ASSERT_EQ(EditorText(), SavedShader);
    // Unlike saving, undoing is just another text change, so the removal is given time to happen
    // instead of being expected at once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !std::filesystem::exists(copyPath); }, 3000));
}

TEST_F(ShaderEditorRecoveryTest, RestoredTextIsUnsavedWithACopyAndOneUndoBringsTheFileBack)
{
    // The restored text must go in as a single undoable edit. Loading it as a fresh document would
    // clear the modified mark and leave the undo below with nothing to take back.
    Form->RestoreRecoveredText("void main() { /* recovered */ }\n");
    EXPECT_EQ(EditorText(), "void main() { /* recovered */ }\n");
    EXPECT_TRUE(Editor()->isModified());
    EXPECT_EQ(ReadCopy(Form->GetRecoveryCopyPath())->Text, EditorText()); // at once, no pause needed
    EXPECT_EQ(LoadFileToString(ShaderPath), SavedShader);
    Editor()->undo();
    EXPECT_EQ(EditorText(), SavedShader);
}

TEST_F(ShaderEditorRecoveryTest, UnsavedChangesOfAFileTheEditorLeavesStayForTheNextStart)
{
    QTest::keyClicks(Editor(), "// left behind at once");
    // Another file comes before the pause is over.
    Form->SetFilePath(Project.Write("other.glsl", "void main() {}\n"));
    // The folder is listed instead of asking the form, whose path now belongs to the other file.
    // The single copy found must have been written during SetFilePath, as nothing waits for the
    // timer.
    const std::vector<std::string> copies = CopyFiles();
    ASSERT_EQ(copies.size(), 1u);
    const std::optional<TRecoveryCopy> copy = ReadCopy(copies[0]);
    ASSERT_TRUE(copy.has_value());
    EXPECT_EQ(copy->FilePath, ShaderPath);
    EXPECT_THAT(copy->Text, HasSubstr("// left behind at once"));
    EXPECT_EQ(LoadFileToString(ShaderPath), SavedShader);
    EXPECT_FALSE(Form->GetRecoveryCopyPath().has_value()); // the other file has no changes
}

TEST_F(ShaderEditorRecoveryTest, TheCopyFollowsTheProjectSavedUnderANewFolder)
{
    QTest::keyClicks(Editor(), "// not saved yet");
    ASSERT_TRUE(QTest::qWaitFor([&] { return Form->GetRecoveryCopyPath().has_value(); }, 3000));
    const std::string oldCopy = *Form->GetRecoveryCopyPath();
    // Ends with a slash because file names are appended to it directly, as with ProjectDir().
    const std::string movedDir = Project.Folder / "moved/";
    std::filesystem::create_directories(movedDir);
    std::filesystem::copy_file(ShaderPath, movedDir + "shader.glsl");
    // The shader already exists in the new folder at this point, as it would after saving the
    // project there. The old copy must be gone and the new one written when the call returns, so
    // nothing is polled below.
    Form->DirectoryMoved(Project.ProjectDir(), movedDir);
    EXPECT_FALSE(std::filesystem::exists(oldCopy));
    // Both the path and the text are checked: a copy that kept the old path would be offered for
    // the wrong file at the next start.
    const std::optional<TRecoveryCopy> copy = ReadCopy(Form->GetRecoveryCopyPath());
    ASSERT_TRUE(copy.has_value());
    EXPECT_EQ(copy->FilePath, movedDir + "shader.glsl");
    EXPECT_EQ(copy->Text, EditorText());
}

// ---- Timings editor --------------------------------------------------------------------------

class TimingsEditorRecoveryTest : public RecoveryTest {
protected:
    void SetUp() override
    {
        // The project is loaded into the engine before the form receives the engine and the file,
        // so the form never works on an engine without a project.
        Engine.SetProgramPath(TStudioTestProject::ProgramDir());
        ASSERT_TRUE(Engine.LoadProject(Project.ProjectFile()));
        Engine.SetTimeDivider(22050);
        Form.SetEngine(&Engine);
        Form.SetFilePath(Project.ProjectDir() + TIMINGS_FILE);
        // Answers with false at once, so a test never waits for somebody to reply.
        Form.SetWideCharQuestion([](QWidget*, const QString&) { return false; });
        Form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form));
        QApplication::setActiveWindow(&Form);
        QuickRecoveryTimer(&Form);
    }

    QTableWidget* Grid() { return Form.findChild<QTableWidget*>("TimingsGrid"); }
    QPushButton* Button(const char* AName) { return Form.findChild<QPushButton*>(AName); }
    // Edits a cell's text the way the grid's editor commits it.
    void Edit(int ARow, int AColumn, const QString& AText) { Grid()->item(ARow, AColumn)->setText(AText); }
    // Waits until the copy equals the grid as it is now. An earlier copy usually exists already:
    // after a row is inserted, the old one still holds one row fewer, and a wait for mere
    // existence would return it. A timeout is reported as a failure, yet whatever copy there is
    // comes back, so callers check for a value themselves.
    std::optional<TRecoveryCopy> WaitForCopy()
    {
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return ReadCopy(Form.GetRecoveryCopyPath()).has_value() &&
                         ReadCopy(Form.GetRecoveryCopyPath())->Text == ComposeTimingsGridText(Form.GetGridRows()); },
            3000));
        return ReadCopy(Form.GetRecoveryCopyPath());
    }

    // Declared before the form, which keeps working with a pointer to it, so that it is destroyed
    // after the form.
    TEngine Engine;
    TTimingsAndTextsEditorForm Form;
    std::string SavedTimings = Project.Read(TIMINGS_FILE);
};

TEST_F(TimingsEditorRecoveryTest, EditedCellsInsertedAndDeletedRowsGoIntoTheCopyAndSavingRemovesIt)
{
    // A line break inside a cell is the hard case for a text form of the grid: it must come back
    // as part of the cell and not as a new row.
    Edit(0, tgcText, "Typed\nover two lines");
    std::optional<TRecoveryCopy> copy = WaitForCopy();
    ASSERT_TRUE(copy.has_value());
    EXPECT_EQ(copy->Editor, TRecoveryEditor::Timings);
    EXPECT_EQ(copy->FilePath, Project.ProjectDir() + TIMINGS_FILE);
    EXPECT_EQ(ParseTimingsGridText(copy->Text)->at(0).Cells[tgcText], "Typed\nover two lines");

    // Counts are compared with this start value: one insertion gives rows + 1, and the two
    // deletions after it give rows - 1. Ending below the start shows that deleting an original row
    // reaches the copy too, not just taking back the inserted one.
    const size_t rows = Form.GetGridRows().size();
    Grid()->setCurrentCell(1, tgcComment);
    Button("InsertRowButton")->click();
    ASSERT_TRUE(WaitForCopy().has_value());
    EXPECT_EQ(ParseTimingsGridText(ReadCopy(Form.GetRecoveryCopyPath())->Text)->size(), rows + 1);
    Button("DeleteRowButton")->click();
    Button("DeleteRowButton")->click();
    ASSERT_TRUE(WaitForCopy().has_value());
    EXPECT_EQ(ParseTimingsGridText(ReadCopy(Form.GetRecoveryCopyPath())->Text)->size(), rows - 1);
    EXPECT_EQ(Project.Read(TIMINGS_FILE), SavedTimings);

    // Has to be read before saving, after which the form reports no path.
    const std::string copyPath = *Form.GetRecoveryCopyPath();
    Button("SaveButton")->click();
    EXPECT_NE(Project.Read(TIMINGS_FILE), SavedTimings);
    EXPECT_FALSE(std::filesystem::exists(copyPath));
    EXPECT_FALSE(Form.GetRecoveryCopyPath().has_value());
}

TEST_F(TimingsEditorRecoveryTest, ClosingWithoutSavingAndRevertingDiscardTheCopy)
{
    // Both ways of dropping changes run on the same form, one after the other, so the second pass
    // also shows that the first left nothing behind.
    for (const char* discard : {"CloseWithoutSavingButton", "LoadButton"}) {
        SCOPED_TRACE(discard);
        // The first button closes the form, so the second pass has to show it again before
        // editing.
        if (!Form.isVisible()) {
            Form.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form));
        }
        // Typing the same words in the second pass counts as a change only because the first
        // discard put the saved comment back into the grid.
        Edit(2, tgcComment, "changed my mind");
        ASSERT_TRUE(WaitForCopy().has_value());
        const std::string copyPath = *Form.GetRecoveryCopyPath();
        Button(discard)->click();
        EXPECT_FALSE(std::filesystem::exists(copyPath));
        // Gives a timer still pending from the edit time to fire; a copy written then would show
        // up in the folder.
        QTest::qWait(150);
        EXPECT_TRUE(CopyFiles().empty());
        EXPECT_EQ(Project.Read(TIMINGS_FILE), SavedTimings);
    }
}

TEST_F(TimingsEditorRecoveryTest, RestoredRowsAreUnsavedWithACopy)
{
    std::vector<TTimingsGridRow> rows = Form.GetGridRows();
    // This is no valid number, so a restore that parsed and reformatted the times would lose it
    // and fail the comparison below.
    rows[0].Cells[tgcTime] = "2.5x"; // half typed: kept as typed
    rows[0].Cells[tgcText] = "recovered";
    Form.RestoreRecoveredRows(rows);
    EXPECT_EQ(Form.GetGridRows(), rows);
    // Read without waiting: restoring has to write the copy itself, so that the recovered rows are
    // never held in memory alone.
    EXPECT_EQ(ReadCopy(Form.GetRecoveryCopyPath())->Text, ComposeTimingsGridText(rows));
    EXPECT_EQ(Project.Read(TIMINGS_FILE), SavedTimings);
}

// ---- The offer at start ----------------------------------------------------------------------

// Answers every recovery question with the named button and keeps what each question said.
class TRecoveryQuestionAnswerer {
public:
    // Create it before Start(). The question is modal and holds up the start-up, but its own event
    // loop still runs timers, which is how this one gets to press a button. The check every 20 ms
    // does nothing while no question is open.
    explicit TRecoveryQuestionAnswerer(const char* AButton) : FButton(AButton)
    {
        FTimer.setInterval(20);
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // Other modal boxes are left alone; only the recovery question is recognised, by its
            // object name.
            if (box == nullptr || box->objectName() != "RecoveryQuestionBox")
                return;
            Texts << box->text();
            Titles << box->windowTitle();
            // With INTROFORGER_SCREENSHOT_DIR set, the question is saved there as a PNG to be looked at.
            if (const char* folder = std::getenv("INTROFORGER_SCREENSHOT_DIR"))
                box->grab().save(QStringLiteral("%1/recovery-question-%2.png").arg(folder).arg(++FShots));
            auto* restore = box->findChild<QPushButton*>("RestoreRecoveryButton");
            // Recorded before the click, since the box and its buttons may be gone afterwards.
            RestoreEnabled.push_back(restore != nullptr && restore->isEnabled());
            auto* button = box->findChild<QPushButton*>(FButton);
            // A disabled button ignores clicks, and the modal question would then stay open for
            // good. Deciding later is the way out that neither restores nor deletes. A copy whose
            // file is missing takes this path even when the test asked to restore.
            if (button == nullptr || !button->isEnabled())
                button = box->findChild<QPushButton*>("DecideLaterRecoveryButton");
            // The click ends the question, so the next tick no longer finds it and each question
            // adds one entry to Texts.
            button->click();
        });
        FTimer.start();
    }

    QStringList Texts;
    QStringList Titles;
    std::vector<bool> RestoreEnabled;

private:
    QString FButton;
    QTimer FTimer;
    // Shared by all answerers of the process, so a later test does not overwrite the pictures of
    // an earlier one.
    inline static int FShots = 0;
};

class StartRecoveryTest : public RecoveryTest {
protected:
    // A copy that a studio which has ended left behind for a file of the project.
    std::string LeaveCopy(TRecoveryEditor AEditor, const std::string& AFilePath, const std::string& AText)
    {
        // Written through the store itself, so it has the same format and place as a copy made by
        // an editor. The file must exist at this moment because its content is hashed; a test that
        // wants it changed or missing does that afterwards.
        TRecoveryCopy copy;
        copy.Editor = AEditor;
        copy.FilePath = AFilePath;
        copy.Text = AText;
        copy.BaseFileHash = ContentHash(LoadFileToString(AFilePath));
        // Marks the writer as a process that is no longer running. A copy of a studio still at
        // work is not one left behind and would not suit these tests.
        copy.WriterTag = EndedProcessTag();
        copy.WrittenAt = std::time(nullptr);
        return TRecoveryStore().Write(copy);
    }

    void Start()
    {
        // Goes through the real start-up with the project as its argument. If a copy is waiting,
        // an answerer must already exist, or the modal question would keep GetStarted() from being
        // reached.
        MainForm = std::make_unique<TMainForm>(TStudioTestProject::ProgramDir(),
                                               QStringList {QString::fromStdString(Project.ProjectFile())});
        MainForm->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(MainForm.get()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return MainForm->GetStarted(); }, 5000));
        // Lets events queued at the end of the start-up run before the test looks at the windows.
        QTest::qWait(50);
    }
    void TearDown() override
    {
        // The window goes first, so that messages from its destruction are still collected and
        // then cleared with the rest. The base class's check for errors is deliberately not
        // called.
        MainForm.reset();
        // Whatever the start-up says about the unbuilt testing libraries is not this test's business.
        Errors.clear();
    }

    std::string ShaderPath = Project.ProjectDir() + "shader.glsl";
    std::string SavedShader = LoadFileToString(ShaderPath);
    std::unique_ptr<TMainForm> MainForm;
};

TEST_F(StartRecoveryTest, RestoreBringsALeftBehindShaderCopyIntoTheEditorAsUnsavedText)
{
    const std::string leftBehind = LeaveCopy(TRecoveryEditor::Shader, ShaderPath, "void main() { /* mine */ }\n");
    TRecoveryQuestionAnswerer answerer("RestoreRecoveryButton");
    Start();
    ASSERT_EQ(answerer.Texts.size(), 1);
    EXPECT_EQ(answerer.Titles[0], "Recover unsaved changes");
    EXPECT_THAT(StdText(answerer.Texts[0]), HasSubstr(ShaderPath));
    EXPECT_THAT(StdText(answerer.Texts[0]), HasSubstr("shader editor"));
    // The shader was not touched after LeaveCopy hashed it, so the two hashes agree and no warning
    // belongs in the question.
    EXPECT_THAT(StdText(answerer.Texts[0]), Not(HasSubstr("changed on disk")));

    TShaderEditorForm* editor = MainForm->ShaderEditorForm();
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->GetFilePath(), ShaderPath);
    auto* memo = editor->findChild<QsciScintilla*>("UnprocessedTextMemo");
    EXPECT_EQ(memo->text().toStdString(), "void main() { /* mine */ }\n");
    EXPECT_TRUE(memo->isModified());
    EXPECT_EQ(LoadFileToString(ShaderPath), SavedShader);
    // The editor keeps a copy of its own; the left-behind one is gone.
    EXPECT_FALSE(std::filesystem::exists(leftBehind));
    // The restored text is still unsaved, so it must be covered again at once: a second crash
    // right after the restore would otherwise lose it.
    EXPECT_EQ(ReadCopy(editor->GetRecoveryCopyPath())->Text, "void main() { /* mine */ }\n");
}

TEST_F(StartRecoveryTest, RestoreBringsALeftBehindGridIntoTheTimingsEditor)
{
    // Starts from the rows of the saved file and changes one cell, so the comparison below covers
    // untouched rows as well as the recovered one.
    std::vector<TTimingsGridRow> rows = ReadTimingsGridRows(Project.Read(TIMINGS_FILE));
    rows[1].Cells[tgcText] = "recovered row";
    LeaveCopy(TRecoveryEditor::Timings, Project.ProjectDir() + TIMINGS_FILE, ComposeTimingsGridText(rows));
    const std::string savedTimings = Project.Read(TIMINGS_FILE);
    TRecoveryQuestionAnswerer answerer("RestoreRecoveryButton");
    Start();
    ASSERT_EQ(answerer.Texts.size(), 1);
    EXPECT_THAT(StdText(answerer.Texts[0]), HasSubstr("timings and texts editor"));
    TTimingsAndTextsEditorForm* editor = MainForm->TimingsAndTextsEditorForm();
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->GetGridRows(), rows);
    EXPECT_EQ(Project.Read(TIMINGS_FILE), savedTimings);
    EXPECT_TRUE(editor->GetRecoveryCopyPath().has_value());
}

struct TAnswerCase {
    const char* Button;
    // Whether the left-behind file must still exist after the answer; in both cases the editor
    // stays closed and the shader unchanged.
    bool CopyStays;
};

class StartRecoveryAnswerTest : public StartRecoveryTest, public testing::WithParamInterface<TAnswerCase> {};

TEST_P(StartRecoveryAnswerTest, DiscardDeletesTheCopyAndDecideLaterKeepsItForTheNextStart)
{
    // The file changed on disk after the edits began: the question says so.
    const std::string leftBehind = LeaveCopy(TRecoveryEditor::Shader, ShaderPath, "// older edit\n");
    // Has to follow LeaveCopy: the copy then carries the hash of the old content, while the file
    // now hashes differently, which is what brings up the warning.
    Project.Write("shader.glsl", SavedShader + "// saved by another program\n");
    TRecoveryQuestionAnswerer answerer(GetParam().Button);
    Start();
    ASSERT_EQ(answerer.Texts.size(), 1);
    EXPECT_THAT(StdText(answerer.Texts[0]), HasSubstr("The file has been changed on disk since"));
    EXPECT_EQ(std::filesystem::exists(leftBehind), GetParam().CopyStays);
    EXPECT_FALSE(MainForm->ShaderEditorForm()->isVisible());
    EXPECT_EQ(LoadFileToString(ShaderPath), SavedShader + "// saved by another program\n");
}

INSTANTIATE_TEST_SUITE_P(Answers, StartRecoveryAnswerTest,
                         testing::Values(TAnswerCase {"DiscardRecoveryButton", false},
                                         TAnswerCase {"DecideLaterRecoveryButton", true}));

TEST_F(StartRecoveryTest, ACopyOfAMissingFileCannotBeRestoredButIsKept)
{
    // The file is created first because LeaveCopy reads it for the hash, and removed before the
    // start.
    const std::string gone = Project.Write("gone.glsl", "was here\n");
    const std::string leftBehind = LeaveCopy(TRecoveryEditor::Shader, gone, "my text\n");
    std::filesystem::remove(gone);
    // Asks for restoring, but that button is disabled, so the answerer falls back to deciding
    // later. That is why the copy is expected to survive.
    TRecoveryQuestionAnswerer answerer("RestoreRecoveryButton");
    Start();
    ASSERT_EQ(answerer.Texts.size(), 1);
    EXPECT_THAT(StdText(answerer.Texts[0]), HasSubstr("The file no longer exists"));
    EXPECT_FALSE(answerer.RestoreEnabled.at(0));
    EXPECT_TRUE(std::filesystem::exists(leftBehind));
    EXPECT_FALSE(std::filesystem::exists(gone)); // never written by itself
}

} // namespace

namespace {

// Runs xdotool (on the test display) and returns its output without the final line break.
QString Xdotool(const QStringList& AArguments)
{
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), AArguments);
    // A missing xdotool, one that fails to start and one that takes over ten seconds all give an
    // empty string, the same as a search without a match.
    if (!xdotool.waitForFinished(10000))
        return QString();
    return QString::fromLocal8Bit(xdotool.readAllStandardOutput()).trimmed();
}

// The first visible window of the process whose title matches, polled for up to ASeconds.
QString WaitForWindow(qint64 APid, const QString& ATitlePattern, int ASeconds)
{
    // Ten tries per second asked for, with 100 ms between them: 30 seconds make 300 tries. The
    // time xdotool itself takes comes on top, so the real limit is somewhat longer.
    for (int tries = 0; tries < ASeconds * 10; ++tries) {
        // Several windows may match, one id per line; the first line is taken because the later
        // calls need a single id.
        const QString found = Xdotool({"search", "--onlyvisible", "--pid", QString::number(APid), "--name", ATitlePattern})
                                  .section(QLatin1Char('\n'), 0, 0);
        if (!found.isEmpty())
            return found;
        QTest::qWait(100);
    }
    return QString();
}

std::optional<std::string> CopyHolding(const std::vector<std::string>& AFiles, const std::string& AText)
{
    // Files that do not parse are skipped, so a damaged or foreign file does not end the search.
    for (const std::string& file : AFiles) {
        const std::optional<TRecoveryCopy> copy = ParseRecoveryCopy(LoadFileToString(file));
        if (copy && copy->Text.find(AText) != std::string::npos)
            return file;
    }
    return std::nullopt;
}

TEST_F(StartRecoveryTest, TheCopyIsOfferedAfterAKilledStudio)
{
    // Where "Edit..." lies in the main window, found on a studio of this process: the studio
    // process lays its window out with the same fonts on the same display.
    QPoint editButton;
    QSize mainWindowSize;
    {
        // No copy exists yet, so this start must not ask anything; the check below also proves
        // that the question seen later comes from the killed studio.
        TRecoveryQuestionAnswerer none("DecideLaterRecoveryButton");
        Start();
        ASSERT_TRUE(none.Texts.isEmpty());
        auto* button = MainForm->findChild<QWidget*>("EditShaderButton");
        ASSERT_NE(button, nullptr);
        // Relative to the main window's top left corner, matching the window-relative coordinates
        // that xdotool is given later.
        editButton = button->mapTo(MainForm.get(), button->rect().center());
        mainWindowSize = MainForm->size();
        // Gone before the studio process starts, so that its window does not cover the one to be
        // clicked.
        MainForm.reset();
    }

    QProcess studio;
    studio.setProcessChannelMode(QProcess::ForwardedChannels);
    // The child inherits this process's environment, including XDG_STATE_HOME, so its copies land
    // in the test's own folder where CopyFiles() finds them.
    studio.start(QString::fromStdString(ProgramPath("IntroforgerStudio")),
                 {QString::fromStdString(Project.ProjectFile())});
    ASSERT_TRUE(studio.waitForStarted(10000));
    const qint64 pid = studio.processId();
    // A failed ASSERT returns from the test early; this guard then still ends the studio. It is
    // declared after the process it refers to and therefore runs before that is destroyed.
    struct TKillAtEnd {
        QProcess& Process;
        ~TKillAtEnd()
        {
            if (Process.state() != QProcess::NotRunning) {
                Process.kill();
                Process.waitForFinished(10000);
            }
        }
    } killAtEnd {studio};

    const QString mainWindow = WaitForWindow(pid, QStringLiteral("^Introforger Studio"), 30);
    ASSERT_FALSE(mainWindow.isEmpty()) << "the studio's window did not appear";
    const QString geometry = Xdotool({"getwindowgeometry", mainWindow});
    // The button position was measured on another window, so it holds only if both have the same
    // size. A difference stops the test here instead of letting the click miss.
    ASSERT_THAT(geometry.toStdString(), HasSubstr(QStringLiteral("Geometry: %1x%2")
                                                      .arg(mainWindowSize.width())
                                                      .arg(mainWindowSize.height())
                                                      .toStdString()));
    // "Edit..." opens the shader editor (once the studio has loaded the project).
    QString editorWindow;
    // A click that comes too early may have no effect, so it is repeated, each time with about two
    // seconds for the editor to appear.
    for (int tries = 0; tries < 10 && editorWindow.isEmpty(); ++tries) {
        Xdotool({"mousemove", "--window", mainWindow, QString::number(editButton.x()), QString::number(editButton.y()),
                 "click", "1"});
        editorWindow = WaitForWindow(pid, QStringLiteral("^Editor$"), 2);
    }
    ASSERT_FALSE(editorWindow.isEmpty()) << "the shader editor did not open";
    // Into the text, then type without saving. On a loaded machine the first keys can reach
    // the editor before it has the focus (there is no window manager to give it): typing is
    // tried again until a copy holds the text.
    std::optional<std::string> copy;
    for (int attempt = 0; attempt < 3 && !copy; ++attempt) {
        Xdotool({"windowfocus", "--sync", editorWindow});
        Xdotool({"mousemove", "--window", editorWindow, "500", "400", "click", "1"});
        Xdotool({"type", "--delay", "20", "KILLEDSTUDIOEDIT"});
        // Up to 100 waits of 100 ms, about ten seconds per attempt. The studio runs with its real
        // delay, which the editor tests hold to between one and five seconds.
        for (int tries = 0; tries < 100 && !copy; ++tries) {
            QTest::qWait(100);
            copy = CopyHolding(CopyFiles(), "KILLEDSTUDIOEDIT");
        }
    }
    ASSERT_TRUE(copy.has_value()) << "no recovery copy of the typed text";
    // SIGKILL cannot be caught, so the studio gets no chance to save, ask or tidy up. What remains
    // on disk is what it had written while running.
    ASSERT_EQ(::kill(static_cast<pid_t>(pid), SIGKILL), 0);
    // The process must really have ended before the next start, which is to treat the copy as left
    // behind.
    ASSERT_TRUE(studio.waitForFinished(10000));
    EXPECT_EQ(studio.exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(LoadFileToString(ShaderPath), SavedShader);
    // Read now, because restoring removes this file. The whole text is kept for the comparison, as
    // repeated typing can leave more in the editor than the marker once.
    const std::string recovered = ParseRecoveryCopy(LoadFileToString(*copy))->Text;

    TRecoveryQuestionAnswerer answerer("RestoreRecoveryButton");
    Start();
    ASSERT_EQ(answerer.Texts.size(), 1);
    EXPECT_THAT(StdText(answerer.Texts[0]), HasSubstr(ShaderPath));
    auto* memo = MainForm->ShaderEditorForm()->findChild<QsciScintilla*>("UnprocessedTextMemo");
    EXPECT_TRUE(MainForm->ShaderEditorForm()->isVisible());
    EXPECT_EQ(memo->text().toStdString(), recovered);
    EXPECT_THAT(memo->text().toStdString(), HasSubstr("KILLEDSTUDIOEDIT"));
    EXPECT_TRUE(memo->isModified());
    EXPECT_EQ(LoadFileToString(ShaderPath), SavedShader);
    // The editor now keeps a copy under its own name, so the dead studio's file must not be
    // offered a second time.
    EXPECT_FALSE(std::filesystem::exists(*copy));
}

} // namespace
