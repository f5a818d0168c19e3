// The "Timings and texts" window on the real template project (copied to a temporary
// folder) with the real engine: the grid, saving into the file's regions, the wide-character
// question, the bound settings, and one run end to end through a rebuild and the preview.

#include "Common/UTextFiles.h"
#include "Engine/UEngine.h"
#include "Engine/UVariableNames.h"
#include "Support/UStudioTestProject.h"
#include "UGuard.h"
#include "UTimingsAndTextsEditorForm.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using ::testing::AllOf;
using ::testing::HasSubstr;

namespace {

const char* const TIMINGS_FILE = "timings_and_texts.inc";

// The parts of the file outside the two regions: everything up to and including the
// strings start marker, from the strings end marker to the timings start marker, and from
// the timings end marker on.
std::string OutsideTheRegions(const std::string& AFile)
{
    const auto lineEnd = [&](const char* AMarker) { return AFile.find('\n', AFile.find(AMarker)) + 1; };
    const auto lineStart = [&](const char* AMarker) { return AFile.rfind('\n', AFile.find(AMarker)) + 1; };
    return AFile.substr(0, lineEnd("__STRINGS_START__")) + "|" +
           AFile.substr(lineStart("__STRINGS_END__"), lineEnd("__TIMINGS_START__") - lineStart("__STRINGS_END__")) +
           "|" + AFile.substr(lineStart("__TIMINGS_END__"));
}

class TimingsEditorTest : public testing::Test {
protected:
    TimingsEditorTest()
    {
        SetErrorPresenter([this](QWidget*, const QString& AMessage) { Errors << AMessage; });
        Engine.SetProgramPath(TStudioTestProject::ProgramDir());
        Engine.SetOnAddProcessOutputLine([this](const std::string& ALine, int32_t) { Log.push_back(ALine); });
        EXPECT_TRUE(Engine.LoadProject(Project.ProjectFile()));
        Engine.SetTimeDivider(22050);
        Form.SetEngine(&Engine);
        Form.SetFilePath(Project.ProjectDir() + TIMINGS_FILE);
        Form.SetWideCharQuestion([this](QWidget*, const QString& AQuestion) {
            Questions << AQuestion;
            return AnswerYes;
        });
        Form.OnAutoRebuildNeeded = [this] { ++RebuildRequests; };
    }
    ~TimingsEditorTest() override { SetErrorPresenter(nullptr); }

    void Show()
    {
        Form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form));
        QApplication::setActiveWindow(&Form);
    }

    template <typename T>
    T* Find(const char* AName)
    {
        T* control = Form.findChild<T*>(QString::fromLatin1(AName));
        EXPECT_NE(control, nullptr) << AName;
        return control;
    }

    QTableWidget* Grid() { return Find<QTableWidget>("TimingsGrid"); }

    std::string Cell(int ARow, int AColumn) { return Form.GetGridRows().at(static_cast<size_t>(ARow)).Cells[AColumn]; }

    std::vector<std::string> Column(int AColumn)
    {
        std::vector<std::string> cells;
        for (const TTimingsGridRow& row : Form.GetGridRows())
            cells.push_back(row.Cells[AColumn]);
        return cells;
    }

    // Types into a cell the way a user does: the cell's editor, every character, Enter.
    void Type(int ARow, int AColumn, const QString& AText)
    {
        Grid()->setFocus();
        Grid()->setCurrentCell(ARow, AColumn); // opens the cell's editor
        const QModelIndex index = Grid()->model()->index(ARow, AColumn);
        if (Grid()->indexWidget(index) == nullptr)
            Grid()->edit(index);
        QWidget* editor = Grid()->indexWidget(index);
        ASSERT_NE(editor, nullptr) << "no editor opened";
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(editor, Qt::Key_Delete);
        for (const QChar character : AText) {
            QTest::sendKeyEvent(QTest::Press, editor, Qt::Key_unknown, QString(character), Qt::NoModifier);
            QTest::sendKeyEvent(QTest::Release, editor, Qt::Key_unknown, QString(character), Qt::NoModifier);
        }
        QTest::keyClick(editor, Qt::Key_Return);
        QApplication::processEvents(); // the sort after the edit
    }

    void PressCtrlS()
    {
        QTest::keyClick(Grid(), Qt::Key_S, Qt::ControlModifier);
        QApplication::processEvents();
    }

    TStudioTestProject Project;
    TEngine Engine;
    TTimingsAndTextsEditorForm Form;
    QStringList Errors;
    std::vector<std::string> Log;
    QStringList Questions;
    bool AnswerYes = false;
    int RebuildRequests = 0;
};

// ---- The grid --------------------------------------------------------------------------------

TEST_F(TimingsEditorTest, ShowsTheTemplatesRowsUnderTheTitles)
{
    Show();
    QTableWidget* grid = Grid();
    ASSERT_EQ(grid->columnCount(), 7);
    const char* titles[] = {"Data", "Time", "ALIAS MACRO", "Comment", "Cust val", "Keep\nPrev\nText", "Text"};
    for (int column = 0; column < 7; ++column)
        EXPECT_EQ(grid->horizontalHeaderItem(column)->text(), titles[column]);
    EXPECT_EQ(Form.windowTitle(), "Timings and texts");

    EXPECT_EQ(Column(tgcTime), (std::vector<std::string> {"0", "4", "8", "14", "24", "28", "30"}));
    EXPECT_EQ(Column(tgcData), (std::vector<std::string> {"1", "1", "1", "1", "1", "0", "1"}));
    EXPECT_EQ(Cell(0, tgcText), "Introforger");
    EXPECT_EQ(Cell(0, tgcComment), "title");
    EXPECT_EQ(Cell(4, tgcCustomValue), "1");
    // A CR LF text: backslash-n for the CR, a real line break for the LF.
    EXPECT_EQ(Cell(4, tgcText), "made on\\n\nLinux");
    EXPECT_EQ(grid->item(5, tgcData)->checkState(), Qt::Unchecked);
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join("\n").toStdString();
}

TEST_F(TimingsEditorTest, EditedRowsAreSortedByTimeAndEqualTimesKeepTheirOrder)
{
    Show();
    Type(0, tgcTime, "4"); // now equal to the row below it: stays first
    EXPECT_EQ(Column(tgcText)[0], "Introforger");
    EXPECT_EQ(Column(tgcText)[1], "presents");

    Type(0, tgcTime, "10");
    EXPECT_EQ(Column(tgcTime), (std::vector<std::string> {"4", "8", "10", "14", "24", "28", "30"}));
    EXPECT_EQ(Column(tgcText)[2], "Introforger");

    Type(6, tgcTime, ""); // an empty time counts as -1: first
    EXPECT_EQ(Column(tgcTime)[0], "");
    EXPECT_EQ(Column(tgcComment)[0], "fade out");
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join("\n").toStdString();
}

TEST_F(TimingsEditorTest, InsertDuplicatesTheCurrentRowAndDeleteNeverRemovesTheLast)
{
    Show();
    auto* insert = Find<QPushButton>("InsertRowButton");
    auto* remove = Find<QPushButton>("DeleteRowButton");
    Grid()->setCurrentCell(2, tgcComment);
    QTest::mouseClick(insert, Qt::LeftButton);
    ASSERT_EQ(Grid()->rowCount(), 8);
    EXPECT_EQ(Form.GetGridRows()[2], Form.GetGridRows()[3]);
    EXPECT_EQ(Cell(2, tgcText), "a 4k intro");
    EXPECT_EQ(Grid()->currentRow(), 2);

    while (Grid()->rowCount() > 1) {
        ASSERT_TRUE(remove->isEnabled());
        Grid()->setCurrentCell(0, tgcTime);
        QTest::mouseClick(remove, Qt::LeftButton);
    }
    EXPECT_FALSE(remove->isEnabled());
    remove->click(); // even if it could be clicked
    EXPECT_EQ(Grid()->rowCount(), 1);
    QTest::mouseClick(insert, Qt::LeftButton);
    EXPECT_EQ(Grid()->rowCount(), 2);
    EXPECT_TRUE(remove->isEnabled());
}

// ---- Saving ----------------------------------------------------------------------------------

TEST_F(TimingsEditorTest, SaveRewritesOnlyTheRegionsAndTypedLineBreaksComeBack)
{
    Show();
    const std::string before = Project.Read(TIMINGS_FILE);
    Type(1, tgcText, "two\\nwords");
    EXPECT_EQ(Grid()->currentRow(), 2) << "Enter moves down";
    Type(2, tgcComment, "renamed");
    PressCtrlS();
    ASSERT_TRUE(Errors.isEmpty()) << Errors.join("\n").toStdString();

    const std::string after = Project.Read(TIMINGS_FILE);
    EXPECT_EQ(OutsideTheRegions(after), OutsideTheRegions(before));
    // The typed backslash-n is a carriage return in the file (written as numbers), and the
    // CR LF text is written exactly as it was.
    EXPECT_THAT(after, HasSubstr("DEFINE_STRING 116, 119, 111, 13, 119, 111, 114, 100, 115 END_STRING"));
    EXPECT_THAT(after, HasSubstr("DEFINE_STRING 109, 97, 100, 101, 32, 111, 110, 13, 10, 76, 105, 110, 117, 120 END_STRING"));
    EXPECT_THAT(after, HasSubstr("; renamed"));
    EXPECT_THAT(after, HasSubstr("; DEFINE_TIMING TIMING_TIME(28,"));
    // After the save the grid shows the file again.
    EXPECT_EQ(Cell(1, tgcText), "two\\nwords");
    EXPECT_EQ(Cell(4, tgcText), "made on\\n\nLinux");
    EXPECT_EQ(RebuildRequests, 1);

    // A second save of the unchanged grid changes nothing.
    PressCtrlS();
    EXPECT_EQ(Project.Read(TIMINGS_FILE), after);
}

TEST_F(TimingsEditorTest, KeepPrevTextRowsShowTheTextAboveThemAfterSaving)
{
    Show();
    Type(2, tgcText, "typed but not kept");
    Grid()->item(2, tgcKeepPrevText)->setCheckState(Qt::Checked);
    Grid()->item(0, tgcKeepPrevText)->setCheckState(Qt::Checked);
    PressCtrlS();
    ASSERT_TRUE(Errors.isEmpty()) << Errors.join("\n").toStdString();
    EXPECT_EQ(Cell(0, tgcText), ""); // nothing above it
    EXPECT_EQ(Cell(0, tgcKeepPrevText), "1");
    EXPECT_EQ(Cell(2, tgcText), "presents");
    EXPECT_EQ(Cell(2, tgcKeepPrevText), "1");
    // The row names the string of the text above it.
    EXPECT_THAT(Project.Read(TIMINGS_FILE), HasSubstr("TIMING_STRING(1,_string1)  ; what"));
}

struct TWideCharCase {
    const char* Name;
    bool Answer;
    const char* ConfigValue;
};

class TimingsEditorWideCharTest : public TimingsEditorTest, public testing::WithParamInterface<TWideCharCase> {};

// A text with a character above 127 in byte mode asks to switch to wide characters; either
// way the text is written as numbers and reads back as typed.
TEST_P(TimingsEditorWideCharTest, AsksToSwitchToWideCharactersWhenATextNeedsThem)
{
    AnswerYes = GetParam().Answer;
    Show();
    auto* wideChar = Find<QCheckBox>("WideCharCheckBox");
    ASSERT_FALSE(wideChar->isChecked());
    Type(0, tgcText, QString::fromUtf8("caf\xC3\xA9"));
    PressCtrlS();
    ASSERT_TRUE(Errors.isEmpty()) << Errors.join("\n").toStdString();
    EXPECT_EQ(Questions, QStringList({"Non-ASCII characters detected. Would you like to turn on the widechar option?"}));
    EXPECT_EQ(wideChar->isChecked(), GetParam().Answer);
    EXPECT_EQ(Engine.GetEffectiveVariableValueInActiveConfig(CV_USE_WIDECHAR_TEXTS), GetParam().ConfigValue);
    EXPECT_THAT(Project.Read(TIMINGS_FILE), HasSubstr("DEFINE_STRING 99, 97, 102, 233 END_STRING"));
    EXPECT_EQ(Cell(0, tgcText), "caf\xC3\xA9");
    EXPECT_GE(RebuildRequests, 1);

    // Wide mode never asks; byte mode asks again.
    Questions.clear();
    PressCtrlS();
    EXPECT_EQ(Questions.size(), GetParam().Answer ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(Answers, TimingsEditorWideCharTest,
                         testing::Values(TWideCharCase {"Yes", true, "1"}, TWideCharCase {"No", false, "0"}),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

// One row that cannot be read: the window says which line of which file, opens the other
// rows, and a save asks before it replaces that line (No keeps the file as it is).
TEST_F(TimingsEditorTest, ABadRowOpensTheOtherRowsAndSavingAsksFirst)
{
    const std::string good = Project.Read(TIMINGS_FILE);
    std::string broken = good;
    const std::string row = "TIMING_CUSTOM(0) TIMING_STRING(0,_string2)";
    ASSERT_NE(broken.find(row), std::string::npos);
    broken.replace(broken.find(row), row.size(), "TIMING_CUSTOM() TIMING_STRING(0,_string2)");
    Project.Write(TIMINGS_FILE, broken);
    QStringList asked;
    bool answer = false;
    Form.SetUnreadLinesQuestion([&](QWidget*, const QString& AQuestion) {
        asked << AQuestion;
        return answer;
    });

    Show();
    ASSERT_EQ(Errors.size(), 1);
    const std::string path = Project.ProjectDir() + TIMINGS_FILE;
    EXPECT_THAT(Errors[0].toStdString(),
                AllOf(HasSubstr(path), HasSubstr("Line 17: '' is not a valid integer value"), HasSubstr("6 rows")));
    ASSERT_EQ(Form.GetGridRows().size(), 6u);
    EXPECT_EQ(Cell(1, tgcText), "presents");
    EXPECT_EQ(Cell(2, tgcText), ""); // the row at 14 follows the one at 4

    PressCtrlS();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_THAT(asked[0].toStdString(), AllOf(HasSubstr(path), HasSubstr("Line 17:")));
    EXPECT_EQ(Project.Read(TIMINGS_FILE), broken);
    EXPECT_EQ(RebuildRequests, 0);

    answer = true;
    PressCtrlS();
    EXPECT_EQ(asked.size(), 2);
    EXPECT_EQ(Errors.size(), 1) << Errors.join("\n").toStdString();
    EXPECT_EQ(ReadTimingsGridRows(Project.Read(TIMINGS_FILE)), Form.GetGridRows());
    // Once saved, the file reads completely and saving no longer asks.
    PressCtrlS();
    EXPECT_EQ(asked.size(), 2);
}

// The template's own texts are ASCII ("made on" and "Linux" on two lines): saving them in
// byte mode asks nothing.
TEST_F(TimingsEditorTest, AsciiTextsWithALineBreakAskNoQuestion)
{
    Show();
    PressCtrlS();
    ASSERT_TRUE(Errors.isEmpty()) << Errors.join("\n").toStdString();
    EXPECT_TRUE(Questions.isEmpty()) << Questions.join("\n").toStdString();
    EXPECT_THAT(Project.Read(TIMINGS_FILE),
                HasSubstr("DEFINE_STRING 109, 97, 100, 101, 32, 111, 110, 13, 10, 76, 105, 110, 117, 120 END_STRING"));
}

// Saved while the project's configuration did not load (no time divider): the rows keep
// the frames of the file instead of 0.
TEST_F(TimingsEditorTest, WithoutATimeDividerTheFileKeepsItsFrames)
{
    Engine.SetTimeDivider(0);
    Show();
    const std::string before = Project.Read(TIMINGS_FILE);
    Type(1, tgcComment, "who else");
    PressCtrlS();
    ASSERT_TRUE(Errors.isEmpty()) << Errors.join("\n").toStdString();
    const std::string after = Project.Read(TIMINGS_FILE);
    EXPECT_THAT(after, AllOf(HasSubstr("TIMING_TIME(4,0.00000,88200)"), HasSubstr("TIMING_TIME(30,0.00000,661500)"),
                             HasSubstr("; who else")));

    // A time the file does not have cannot get a frame: the save is refused.
    Type(1, tgcTime, "5");
    PressCtrlS();
    ASSERT_EQ(Errors.size(), 1);
    EXPECT_THAT(Errors[0].toStdString(), HasSubstr("5.00000 cannot be computed"));
    EXPECT_EQ(Project.Read(TIMINGS_FILE), after);
}

TEST_F(TimingsEditorTest, AFailedLoadLeavesTheGridAndAFailedSaveLeavesTheFile)
{
    Show();
    Type(0, tgcText, "unsaved edit");
    const std::vector<TTimingsGridRow> grid = Form.GetGridRows();

    // The file loses its markers: loading fails with the format's message.
    const std::string good = Project.Read(TIMINGS_FILE);
    std::string broken = good;
    broken.replace(broken.find("__STRINGS_START__"), 17, "__STRINGS_BEGIN__");
    Project.Write(TIMINGS_FILE, broken);
    QTest::mouseClick(Find<QPushButton>("LoadButton"), Qt::LeftButton);
    ASSERT_EQ(Errors.size(), 1);
    EXPECT_THAT(Errors[0].toStdString(), HasSubstr("Invalid strings start/end"));
    EXPECT_EQ(Form.GetGridRows(), grid);

    // Saving into the broken file fails the same way and leaves it as it is.
    PressCtrlS();
    ASSERT_EQ(Errors.size(), 2);
    EXPECT_THAT(Errors[1].toStdString(), HasSubstr("Invalid strings start/end"));
    EXPECT_EQ(Project.Read(TIMINGS_FILE), broken);
    EXPECT_EQ(Form.GetGridRows(), grid);

    // Without an engine nothing is saved either.
    Project.Write(TIMINGS_FILE, good);
    Form.SetEngine(nullptr);
    PressCtrlS();
    ASSERT_EQ(Errors.size(), 3);
    EXPECT_EQ(Errors[2], "Cannot SaveTexts without engine");
    EXPECT_EQ(Project.Read(TIMINGS_FILE), good);
    EXPECT_EQ(RebuildRequests, 0);
}

// After "Save as" the window saves into the moved project (keeping unsaved rows); after
// "New" it shows the new project's rows.
TEST_F(TimingsEditorTest, FollowsTheProjectToItsNewFolder)
{
    Show();
    Type(0, tgcText, "unsaved");
    const std::string oldFile = Project.Read(TIMINGS_FILE);
    std::filesystem::create_directories(Project.Folder / "moved");
    ASSERT_TRUE(Engine.SaveProjectAs(Project.Folder / "moved/", "Moved"));
    Form.FollowProject(true);
    EXPECT_EQ(Cell(0, tgcText), "unsaved");
    PressCtrlS();
    ASSERT_TRUE(Errors.isEmpty()) << Errors.join("\n").toStdString();
    EXPECT_EQ(Form.GetFilePath(), Engine.GetProjectDirectory() + TIMINGS_FILE);
    EXPECT_THAT(LoadFileToString(Form.GetFilePath()), HasSubstr("'unsaved'"));
    EXPECT_EQ(Project.Read(TIMINGS_FILE), oldFile);

    ASSERT_TRUE(Engine.NewProject("4k_intro"));
    Form.FollowProject(false);
    EXPECT_EQ(Form.GetFilePath(), Engine.GetProjectDirectory() + TIMINGS_FILE);
    EXPECT_EQ(Cell(0, tgcText), "Introforger");
}

// ---- Bound settings --------------------------------------------------------------------------

TEST_F(TimingsEditorTest, FontSettingsAreSavedToTheActiveConfigAtOnce)
{
    Form.SetFontChooser([](QWidget*, const QString&) { return QString::fromUtf8("My 'Odd' \"Font\""); });
    Show();
    EXPECT_EQ(RebuildRequests, 0) << "opening the window rebuilds nothing";
    auto* name = Find<QLineEdit>("FontNameEdit");
    auto* weight = Find<QSpinBox>("WeightSpinEdit");
    EXPECT_EQ(name->text(), "DejaVu Sans");
    EXPECT_EQ(weight->value(), 700);
    EXPECT_TRUE(weight->font().bold());

    QTest::mouseClick(Find<QPushButton>("FontDialogButton"), Qt::LeftButton);
    EXPECT_EQ(Engine.GetEffectiveVariableValueInActiveConfig(CV_TEXT_FONT_NAME), "'My Odd Font'");
    EXPECT_EQ(name->text(), "'My Odd Font'");
    EXPECT_EQ(RebuildRequests, 1);

    weight->selectAll();
    QTest::keyClicks(weight, "400");
    EXPECT_EQ(Engine.GetEffectiveVariableValueInActiveConfig(CV_TEXT_FONT_WEIGHT), "400");
    EXPECT_GE(RebuildRequests, 2);

    auto* height = Find<QLineEdit>("TextBitmapHeightEdit");
    height->selectAll();
    QTest::keyClicks(height, "128");
    EXPECT_EQ(Engine.GetEffectiveVariableValueInActiveConfig(CV_TEXT_BITMAP_RESOLUTION_Y), "128");

    // Auto-locate is a project setting and needs no rebuild.
    const int requests = RebuildRequests;
    auto* autoLocate = Find<QCheckBox>("AutoLocateCheckBox");
    const bool wasOn = autoLocate->isChecked();
    EXPECT_EQ(Engine.GetProjectVariableValue(PREFS_AUTO_LOCATE_TO_ACTIVE_TEXT), wasOn ? "1" : "0");
    QTest::mouseClick(autoLocate, Qt::LeftButton);
    EXPECT_EQ(Engine.GetProjectVariableValue(PREFS_AUTO_LOCATE_TO_ACTIVE_TEXT), wasOn ? "0" : "1");
    EXPECT_EQ(RebuildRequests, requests);

    // In the child configuration the values are inherited: shown in italics with their file.
    Engine.SetActiveConfig("Minified.config");
    Form.RefreshAllAttributes(nullptr);
    EXPECT_EQ(weight->value(), 400);
    EXPECT_EQ(weight->suffix(), " (Main.config)");
    EXPECT_TRUE(weight->font().italic());
    EXPECT_EQ(name->placeholderText(), "'My Odd Font' (Main.config)");
    // Typing into an inherited number makes it the child configuration's own.
    weight->selectAll();
    QTest::keyClicks(weight, "500");
    EXPECT_THAT(Project.Read("Minified.config"), HasSubstr("TEXT_FONT_WEIGHT=500")) << weight->text().toStdString();
    EXPECT_EQ(weight->suffix(), "");
    EXPECT_TRUE(weight->font().bold());
    EXPECT_THAT(Project.Read("Main.config"), HasSubstr("TEXT_FONT_WEIGHT=400"));
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join("\n").toStdString();
}

// ---- End to end ------------------------------------------------------------------------------

// Non-black pixels of the preview as painted.
int LitPixels(QWidget* APaintBox)
{
    const QImage image = APaintBox->grab().toImage();
    int lit = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            lit += qGray(image.pixel(x, y)) > 64;
    return lit;
}

TEST_F(TimingsEditorTest, EditSaveRebuildAndThePreviewShowsTheNewText)
{
    setenv("INTROFORGER_AUDIO_DEVICE", "none", 1);
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
    Engine.SetVisualsWindowHandle(0);
    Engine.RebuildDLLs();
    ASSERT_TRUE(Engine.Play(0));
    Engine.Stop();
    Show();
    QWidget* preview = Form.GetPreviewPaintBox();
    const auto* text = static_cast<const char*>(Engine.GetTextPtr());
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "Introforger");
    const QImage before = preview->grab().toImage();
    EXPECT_GT(LitPixels(preview), 20);
    // Fitted to the panel, keeping the bitmap's 4:1 shape.
    EXPECT_NEAR(preview->width(), 4 * preview->height(), 4);

    Form.OnAutoRebuildNeeded = [this] {
        ++RebuildRequests;
        Engine.RebuildDLLs();
    };
    Type(0, tgcText, "Edited");
    PressCtrlS();
    ASSERT_TRUE(Errors.isEmpty()) << Errors.join("\n").toStdString();
    ASSERT_EQ(RebuildRequests, 1);
    ASSERT_TRUE(Engine.Play(0));
    Engine.Stop();
    text = static_cast<const char*>(Engine.GetTextPtr());
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "Edited");
    EXPECT_NE(preview->grab().toImage(), before);
    EXPECT_GT(LitPixels(preview), 20);

    // Auto-locate: a click on a row moves playback to its time; an empty or negative time
    // does not move it.
    Find<QCheckBox>("AutoLocateCheckBox")->setChecked(true);
    const auto clickRow = [&](int ARow) {
        const QRect cell = Grid()->visualItemRect(Grid()->item(ARow, tgcComment));
        QTest::mouseClick(Grid()->viewport(), Qt::LeftButton, {}, cell.center());
        QApplication::processEvents();
    };
    clickRow(2);
    EXPECT_EQ(Engine.GetCurrentAudioPosition(), 8 * 22050);
    Grid()->item(3, tgcTime)->setText("-1");
    QApplication::processEvents(); // sorted: now the first row
    ASSERT_EQ(Cell(0, tgcTime), "-1");
    clickRow(0);
    EXPECT_EQ(Engine.GetCurrentAudioPosition(), 8 * 22050);
    clickRow(1);
    EXPECT_EQ(Engine.GetCurrentAudioPosition(), 0);
    Grid()->item(0, tgcTime)->setText("");
    QApplication::processEvents();
    clickRow(3);
    EXPECT_EQ(Engine.GetCurrentAudioPosition(), 8 * 22050);
    clickRow(0);
    EXPECT_EQ(Engine.GetCurrentAudioPosition(), 8 * 22050);
    Engine.StopAndUnloadDLLs();
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join("\n").toStdString();
}

} // namespace
