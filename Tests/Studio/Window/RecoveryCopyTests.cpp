// Recovery copies on the real editors and the real start-up: the shader editor and the
// timings editor write a copy of unsaved changes a moment after the last change and remove
// it on save or discard; the main window's start offers a copy that an ended studio left
// behind and restores it into its editor as unsaved text, never into the file.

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
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

const char* const TIMINGS_FILE = "timings_and_texts.inc";

std::string StdText(const QString& AText)
{
    return AText.toStdString();
}

// The per-user state folder of one test, with the recovery copies in it.
class RecoveryTest : public testing::Test {
protected:
    RecoveryTest()
    {
        const char* previous = std::getenv("XDG_STATE_HOME");
        FPreviousState = previous != nullptr ? previous : "";
        setenv("XDG_STATE_HOME", State.Path().c_str(), 1);
        SetErrorPresenter([this](QWidget*, const QString& AMessage) { Errors << AMessage; });
    }
    ~RecoveryTest() override
    {
        SetErrorPresenter(nullptr);
        setenv("XDG_STATE_HOME", FPreviousState.c_str(), 1);
    }
    void TearDown() override { EXPECT_TRUE(Errors.isEmpty()) << Errors.join("\n").toStdString(); }

    std::vector<std::string> CopyFiles() const
    {
        std::vector<std::string> files;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(State / "introforger-studio/recovery", error))
            files.push_back(entry.path().string());
        return files;
    }
    static std::optional<TRecoveryCopy> ReadCopy(const std::optional<std::string>& APath)
    {
        if (!APath || !std::filesystem::exists(*APath))
            return std::nullopt;
        return ParseRecoveryCopy(LoadFileToString(*APath));
    }
    // The editor's debounce timer: checked for its real delay, then made quick for the test.
    static QTimer* QuickRecoveryTimer(QWidget* AForm)
    {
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
    QStringList Errors;

private:
    std::string FPreviousState;
};

// ---- Shader editor ---------------------------------------------------------------------------

class ShaderEditorRecoveryTest : public RecoveryTest {
protected:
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
    ASSERT_TRUE(QTest::qWaitFor([&] { return ReadCopy(Form->GetRecoveryCopyPath()).has_value(); }, 3000));
    std::optional<TRecoveryCopy> copy = ReadCopy(Form->GetRecoveryCopyPath());
    EXPECT_EQ(copy->Editor, TRecoveryEditor::Shader);
    EXPECT_EQ(copy->FilePath, ShaderPath);
    EXPECT_EQ(copy->Text, EditorText());
    EXPECT_EQ(copy->BaseFileHash, ContentHash(SavedShader));
    // The copy lives in the state folder, nothing beside the project's files.
    EXPECT_EQ(Form->GetRecoveryCopyPath()->rfind(State / "introforger-studio/recovery/", 0), 0u);
    EXPECT_EQ(LoadFileToString(ShaderPath), SavedShader);

    QTest::keyClicks(Editor(), " and more");
    ASSERT_TRUE(QTest::qWaitFor([&] { return ReadCopy(Form->GetRecoveryCopyPath())->Text == EditorText(); }, 3000));
    const std::string copyPath = *Form->GetRecoveryCopyPath();

    QTest::keyClick(Form.get(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(LoadFileToString(ShaderPath), EditorText());
    EXPECT_FALSE(std::filesystem::exists(copyPath));
    QTest::qWait(150); // the debounce does not bring it back
    EXPECT_FALSE(std::filesystem::exists(copyPath));
    EXPECT_TRUE(CopyFiles().empty());
}

TEST_F(ShaderEditorRecoveryTest, UndoingEveryChangeRemovesTheCopy)
{
    QTest::keyClicks(Editor(), "xyz");
    ASSERT_TRUE(QTest::qWaitFor([&] { return Form->GetRecoveryCopyPath().has_value(); }, 3000));
    const std::string copyPath = *Form->GetRecoveryCopyPath();
    while (Editor()->isUndoAvailable())
        Editor()->undo();
    ASSERT_EQ(EditorText(), SavedShader);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !std::filesystem::exists(copyPath); }, 3000));
}

TEST_F(ShaderEditorRecoveryTest, RestoredTextIsUnsavedWithACopyAndOneUndoBringsTheFileBack)
{
    Form->RestoreRecoveredText("void main() { /* recovered */ }\n");
    EXPECT_EQ(EditorText(), "void main() { /* recovered */ }\n");
    EXPECT_TRUE(Editor()->isModified());
    EXPECT_EQ(ReadCopy(Form->GetRecoveryCopyPath())->Text, EditorText()); // at once, no pause needed
    EXPECT_EQ(LoadFileToString(ShaderPath), SavedShader);
    Editor()->undo();
    EXPECT_EQ(EditorText(), SavedShader);
}

// ---- Timings editor --------------------------------------------------------------------------

class TimingsEditorRecoveryTest : public RecoveryTest {
protected:
    void SetUp() override
    {
        Engine.SetProgramPath(TStudioTestProject::ProgramDir());
        ASSERT_TRUE(Engine.LoadProject(Project.ProjectFile()));
        Engine.SetTimeDivider(22050);
        Form.SetEngine(&Engine);
        Form.SetFilePath(Project.ProjectDir() + TIMINGS_FILE);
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
    std::optional<TRecoveryCopy> WaitForCopy()
    {
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return ReadCopy(Form.GetRecoveryCopyPath()).has_value() &&
                         ReadCopy(Form.GetRecoveryCopyPath())->Text == ComposeTimingsGridText(Form.GetGridRows()); },
            3000));
        return ReadCopy(Form.GetRecoveryCopyPath());
    }

    TEngine Engine;
    TTimingsAndTextsEditorForm Form;
    std::string SavedTimings = Project.Read(TIMINGS_FILE);
};

TEST_F(TimingsEditorRecoveryTest, EditedCellsInsertedAndDeletedRowsGoIntoTheCopyAndSavingRemovesIt)
{
    Edit(0, tgcText, "Typed\nover two lines");
    std::optional<TRecoveryCopy> copy = WaitForCopy();
    ASSERT_TRUE(copy.has_value());
    EXPECT_EQ(copy->Editor, TRecoveryEditor::Timings);
    EXPECT_EQ(copy->FilePath, Project.ProjectDir() + TIMINGS_FILE);
    EXPECT_EQ(ParseTimingsGridText(copy->Text)->at(0).Cells[tgcText], "Typed\nover two lines");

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

    const std::string copyPath = *Form.GetRecoveryCopyPath();
    Button("SaveButton")->click();
    EXPECT_NE(Project.Read(TIMINGS_FILE), SavedTimings);
    EXPECT_FALSE(std::filesystem::exists(copyPath));
    EXPECT_FALSE(Form.GetRecoveryCopyPath().has_value());
}

TEST_F(TimingsEditorRecoveryTest, ClosingWithoutSavingAndRevertingDiscardTheCopy)
{
    for (const char* discard : {"CloseWithoutSavingButton", "LoadButton"}) {
        SCOPED_TRACE(discard);
        if (!Form.isVisible()) {
            Form.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form));
        }
        Edit(2, tgcComment, "changed my mind");
        ASSERT_TRUE(WaitForCopy().has_value());
        const std::string copyPath = *Form.GetRecoveryCopyPath();
        Button(discard)->click();
        EXPECT_FALSE(std::filesystem::exists(copyPath));
        QTest::qWait(150);
        EXPECT_TRUE(CopyFiles().empty());
        EXPECT_EQ(Project.Read(TIMINGS_FILE), SavedTimings);
    }
}

TEST_F(TimingsEditorRecoveryTest, RestoredRowsAreUnsavedWithACopy)
{
    std::vector<TTimingsGridRow> rows = Form.GetGridRows();
    rows[0].Cells[tgcTime] = "2.5x"; // half typed: kept as typed
    rows[0].Cells[tgcText] = "recovered";
    Form.RestoreRecoveredRows(rows);
    EXPECT_EQ(Form.GetGridRows(), rows);
    EXPECT_EQ(ReadCopy(Form.GetRecoveryCopyPath())->Text, ComposeTimingsGridText(rows));
    EXPECT_EQ(Project.Read(TIMINGS_FILE), SavedTimings);
}

// ---- The offer at start ----------------------------------------------------------------------

// Answers every recovery question with the named button and keeps what each question said.
class TRecoveryQuestionAnswerer {
public:
    explicit TRecoveryQuestionAnswerer(const char* AButton) : FButton(AButton)
    {
        FTimer.setInterval(20);
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr || box->objectName() != "RecoveryQuestionBox")
                return;
            Texts << box->text();
            Titles << box->windowTitle();
            auto* restore = box->findChild<QPushButton*>("RestoreRecoveryButton");
            RestoreEnabled.push_back(restore != nullptr && restore->isEnabled());
            auto* button = box->findChild<QPushButton*>(FButton);
            if (button == nullptr || !button->isEnabled())
                button = box->findChild<QPushButton*>("DecideLaterRecoveryButton");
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
};

class StartRecoveryTest : public RecoveryTest {
protected:
    // A copy that a studio which has ended left behind for a file of the project.
    std::string LeaveCopy(TRecoveryEditor AEditor, const std::string& AFilePath, const std::string& AText)
    {
        TRecoveryCopy copy;
        copy.Editor = AEditor;
        copy.FilePath = AFilePath;
        copy.Text = AText;
        copy.BaseFileHash = ContentHash(LoadFileToString(AFilePath));
        copy.WriterTag = EndedProcessTag();
        copy.WrittenAt = std::time(nullptr);
        return TRecoveryStore().Write(copy);
    }

    void Start()
    {
        MainForm = std::make_unique<TMainForm>(TStudioTestProject::ProgramDir(),
                                               QStringList {QString::fromStdString(Project.ProjectFile())});
        MainForm->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(MainForm.get()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return MainForm->GetStarted(); }, 5000));
        QTest::qWait(50);
    }
    void TearDown() override
    {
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
    EXPECT_EQ(ReadCopy(editor->GetRecoveryCopyPath())->Text, "void main() { /* mine */ }\n");
}

TEST_F(StartRecoveryTest, RestoreBringsALeftBehindGridIntoTheTimingsEditor)
{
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
    bool CopyStays;
};

class StartRecoveryAnswerTest : public StartRecoveryTest, public testing::WithParamInterface<TAnswerCase> {};

TEST_P(StartRecoveryAnswerTest, DiscardDeletesTheCopyAndDecideLaterKeepsItForTheNextStart)
{
    // The file changed on disk after the edits began: the question says so.
    const std::string leftBehind = LeaveCopy(TRecoveryEditor::Shader, ShaderPath, "// older edit\n");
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
    const std::string gone = Project.Write("gone.glsl", "was here\n");
    const std::string leftBehind = LeaveCopy(TRecoveryEditor::Shader, gone, "my text\n");
    std::filesystem::remove(gone);
    TRecoveryQuestionAnswerer answerer("RestoreRecoveryButton");
    Start();
    ASSERT_EQ(answerer.Texts.size(), 1);
    EXPECT_THAT(StdText(answerer.Texts[0]), HasSubstr("The file no longer exists"));
    EXPECT_FALSE(answerer.RestoreEnabled.at(0));
    EXPECT_TRUE(std::filesystem::exists(leftBehind));
    EXPECT_FALSE(std::filesystem::exists(gone)); // never written by itself
}

} // namespace
