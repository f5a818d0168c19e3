// The build log with the real widgets: colours and indents of appended lines, Clear, the
// double-click on "file:line" with a fake scite on PATH, and painting while a build blocks
// the event loop.
#include "Engine/UEngine.h"
#include "UPaintWhileBusy.h"
#include "UProcessOutputMemo.h"
#include "Support/TestSupport.h"
#include "Common/UFileSystem.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFontInfo>
#include <QMessageBox>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <QToolButton>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

QColor LineColour(const QTextBlock& ABlock)
{
    // The colour of the line's last character (its whole text has one format).
    QTextCursor cursor(ABlock);
    cursor.movePosition(QTextCursor::EndOfBlock);
    return cursor.charFormat().foreground().color();
}

class ProcessOutputMemoTest : public testing::Test {
protected:
    TProcessOutputPanel Panel;
    TProcessOutputMemo* Memo = Panel.Memo();

    void SetUp() override
    {
        Panel.resize(700, 300);
        Panel.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Panel));
    }

    QStringList Lines() const
    {
        Memo->FlushPendingLines();
        QStringList lines;
        for (QTextBlock block = Memo->document()->begin(); block.isValid(); block = block.next())
            lines << block.text();
        return lines;
    }
};

TEST_F(ProcessOutputMemoTest, LinesAreColouredByClassIndentedByDepthAndClearedByTheButton)
{
    EXPECT_EQ(Memo->palette().color(QPalette::Base), QColor(Qt::black));
    EXPECT_EQ(Memo->palette().color(QPalette::Text), QColor(0, 255, 255));
    EXPECT_FALSE(Panel.ErrorsOnlyCheckBox()->isVisible());
    EXPECT_EQ(Panel.ErrorsOnlyCheckBox()->text(), "Err.only");

    Memo->AddProcessOutputLine("> nasm -f elf x.asm", 0);
    Memo->AddProcessOutputLine("x.asm:12: error: label expected", 1);
    Memo->AddProcessOutputLine("Success! Shader reloaded without any warnings.", 2);
    Memo->AddProcessOutputLine("Warning: value truncated", 0);
    Memo->AddProcessOutputLine("Done", -1);
    EXPECT_EQ(Lines(), QStringList({"> nasm -f elf x.asm", "    x.asm:12: error: label expected",
                                    "        Success! Shader reloaded without any warnings.",
                                    "Warning: value truncated", "Done"}));
    const QColor expected[] = {{128, 128, 255}, {255, 0, 0}, {0, 160, 0}, {175, 128, 0}, {192, 192, 192}};
    int i = 0;
    Memo->FlushPendingLines();
    for (QTextBlock block = Memo->document()->begin(); block.isValid(); block = block.next(), ++i)
        EXPECT_EQ(LineColour(block), expected[i]) << block.text().toStdString();

    QToolButton* clear = Panel.findChild<QToolButton*>("ClearProcessOutputMemoButton");
    ASSERT_NE(clear, nullptr);
    EXPECT_EQ(clear->text(), "Clear");
    Memo->AddProcessOutputLine("not yet in the document", 0);
    QTest::mouseClick(clear, Qt::LeftButton);
    Memo->FlushPendingLines();
    EXPECT_TRUE(Memo->document()->isEmpty());
    Memo->AddProcessOutputLine("Done", 0);
    EXPECT_EQ(Lines(), QStringList({"Done"}));
    EXPECT_EQ(LineColour(Memo->document()->begin()), QColor(192, 192, 192));
}

// The newest line must be in view whatever the font: line heights differ between the fonts
// that desktops bring (DejaVu on a bare machine, Noto on most desktops), and a partly shown
// last line must not count as shown. Each font is set explicitly, so the result does not
// depend on what fontconfig picks for "monospace".
struct TLogFont {
    const char* Family;
    int PointSize;
};

void PrintTo(const TLogFont& AFont, std::ostream* AOut)
{
    *AOut << AFont.Family << ' ' << AFont.PointSize << " pt";
}

class ProcessOutputMemoFontTest : public ProcessOutputMemoTest, public testing::WithParamInterface<TLogFont> {
protected:
    void SetUp() override
    {
        ProcessOutputMemoTest::SetUp();
        QFont font(QString::fromLatin1(GetParam().Family), GetParam().PointSize);
        font.setStyleHint(QFont::TypeWriter);
        Memo->setFont(font);
        ASSERT_EQ(QFontInfo(Memo->font()).family(), QString::fromLatin1(GetParam().Family))
            << "the font is not installed (Debian packages fonts-dejavu-core and fonts-noto-mono)";
    }

    bool ShowsNewestLine() const
    {
        const QScrollBar* bar = Memo->verticalScrollBar();
        return bar->value() == bar->maximum();
    }
};

TEST_P(ProcessOutputMemoFontTest, TheViewFollowsTheNewestLineAndEveryLineIsKept)
{
    for (int i = 0; i < 5000; ++i)
        Memo->AddProcessOutputLine("line " + std::to_string(i), 0);
    QApplication::processEvents();
    EXPECT_EQ(Memo->document()->blockCount(), 5000);
    EXPECT_EQ(Memo->document()->firstBlock().text(), "line 0");
    EXPECT_FALSE(Memo->textCursor().hasSelection());
    EXPECT_TRUE(Memo->textCursor().atEnd());
    EXPECT_GT(Memo->verticalScrollBar()->maximum(), 0);
    EXPECT_TRUE(ShowsNewestLine());
    // The newest line is wholly inside the viewport.
    const QRect newest = Memo->cursorRect();
    EXPECT_LE(newest.bottom(), Memo->viewport()->rect().bottom());
    EXPECT_GE(newest.top(), 0);

    // Heights that leave a part of a line at the bottom, and a line wider than the view that
    // brings the horizontal scroll bar: the view stays on the newest line.
    for (int height = 203; height <= 211; height += 2) {
        Panel.resize(700, height);
        QApplication::processEvents();
        EXPECT_TRUE(ShowsNewestLine()) << "height " << height;
    }
    Memo->AddProcessOutputLine(std::string(400, '='), 0);
    // The edit measures a line's width when it first paints it.
    QTRY_VERIFY_WITH_TIMEOUT(Memo->horizontalScrollBar()->isVisible(), 5000);
    QApplication::processEvents();
    EXPECT_TRUE(ShowsNewestLine());
    EXPECT_LE(Memo->cursorRect().bottom(), Memo->viewport()->rect().bottom());
}

TEST_P(ProcessOutputMemoFontTest, AViewScrolledBackStaysUntilTheNextLineArrives)
{
    for (int i = 0; i < 200; ++i)
        Memo->AddProcessOutputLine("line " + std::to_string(i), 0);
    QApplication::processEvents();
    // A click into the scroll bar's trough above the slider, as a user scrolls back.
    QScrollBar* bar = Memo->verticalScrollBar();
    bar->triggerAction(QAbstractSlider::SliderPageStepSub);
    QApplication::processEvents();
    const int place = bar->value();
    ASSERT_LT(place, bar->maximum());
    Panel.resize(700, 260);
    QApplication::processEvents();
    EXPECT_EQ(bar->value(), place) << "the user's place is kept";

    Memo->AddProcessOutputLine("newest", 0);
    QApplication::processEvents();
    EXPECT_TRUE(ShowsNewestLine());
}

INSTANTIATE_TEST_SUITE_P(DesktopFonts, ProcessOutputMemoFontTest,
    testing::Values(TLogFont{"DejaVu Sans Mono", 9}, TLogFont{"DejaVu Sans Mono", 10}, TLogFont{"DejaVu Sans Mono", 11},
                    TLogFont{"Noto Sans Mono", 9}, TLogFont{"Noto Sans Mono", 10}, TLogFont{"Noto Sans Mono", 11},
                    TLogFont{"Noto Sans Mono", 13}),
    [](const testing::TestParamInfo<TLogFont>& AInfo) {
        std::string name = std::string(AInfo.param.Family) + std::to_string(AInfo.param.PointSize);
        name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
        return name;
    });

// A project folder from the template and a fake scite on PATH that records its arguments
// and work folder.
class ProcessOutputDoubleClickTest : public ProcessOutputMemoTest {
protected:
    TTempFolder Folder;
    TEngine Engine;
    std::string OldPath = std::getenv("PATH") ? std::getenv("PATH") : "";

    void SetUp() override
    {
        ProcessOutputMemoTest::SetUp();
        fs::create_directories(Folder / "tmp");
        setenv("TMPDIR", (Folder / "tmp").c_str(), 1);
        Engine.SetProgramPath(std::string(INTROFORGER_PROGRAM_DIR) + "/");
        ASSERT_TRUE(Engine.NewProject("4k_intro"));
        Memo->SetEngine(&Engine);
        Folder.WriteProgram("bin/scite", "printf '%s\\n' \"$@\" \"$PWD\" > " + ShellQuote(Folder / "scite.args.tmp") +
                                             " && mv " + ShellQuote(Folder / "scite.args.tmp") + " " +
                                             ShellQuote(Folder / "scite.args"));
        setenv("PATH", (Folder / "bin:" + OldPath).c_str(), 1);
    }

    void TearDown() override
    {
        setenv("PATH", OldPath.c_str(), 1);
        unsetenv("TMPDIR");
        fs::remove_all(RemoveTrailingBackslash(Engine.GetProjectDirectory()));
    }

    void DoubleClickLine(int ALine)
    {
        Memo->FlushPendingLines();
        const QTextBlock block = Memo->document()->findBlockByNumber(ALine);
        QTextCursor cursor(block);
        cursor.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, 2);
        const QPoint at = Memo->cursorRect(cursor).center();
        QTest::mouseDClick(Memo->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    }

    // Runs the double-click and returns the text of the message box it shows (closing it).
    QString DoubleClickExpectingMessageBox(int ALine, QString* ACaption)
    {
        QString text;
        QTimer::singleShot(0, [&] {
            QTRY_VERIFY(QApplication::activeModalWidget() != nullptr);
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box) {
                text = box->text();
                *ACaption = box->windowTitle();
                box->button(QMessageBox::Ok)->click();
            }
        });
        DoubleClickLine(ALine);
        return text;
    }
};

TEST_F(ProcessOutputDoubleClickTest, AFileLineReferenceOpensTheFileInSciteAtThatLine)
{
    const std::string projectDir = Engine.GetProjectDirectory();
    std::ofstream(projectDir + "x.asm") << "nop\n";
    Memo->AddProcessOutputLine("> nasm -f elf x.asm", 0);
    Memo->AddProcessOutputLine("x.asm:12: error: label expected", 0);

    DoubleClickLine(0); // one word: nothing happens
    DoubleClickLine(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Folder.Exists("scite.args"); }, 10000));
    EXPECT_EQ(Folder.Read("scite.args"), "x.asm\n-goto:12\n" + RemoveTrailingBackslash(projectDir) + "\n");
    Memo->FlushPendingLines();
    EXPECT_EQ(Memo->document()->blockCount(), 2) << "no error line";
}

TEST_F(ProcessOutputDoubleClickTest, AMissingFileIsReportedWithItsPath)
{
    Memo->AddProcessOutputLine("C:\\x\\y.asm:12: error", 0);
    QString caption;
    const QString text = DoubleClickExpectingMessageBox(0, &caption);
    EXPECT_EQ(caption, "Error");
    EXPECT_EQ(text.toStdString(), "File " + Engine.GetProjectDirectory() + "C not found.");
    EXPECT_FALSE(Folder.Exists("scite.args"));
}

TEST_F(ProcessOutputDoubleClickTest, WithoutSciteOnPathTheLogSaysSoInRed)
{
    setenv("PATH", "/nonexistent", 1);
    std::ofstream(Engine.GetProjectDirectory() + "main.glsl") << "void main(){}\n";
    Memo->AddProcessOutputLine("main.glsl:7:3: error", 0);
    DoubleClickLine(0);
    Memo->FlushPendingLines();
    ASSERT_EQ(Memo->document()->blockCount(), 2);
    const QTextBlock last = Memo->document()->lastBlock();
    EXPECT_THAT(last.text().toStdString(), testing::HasSubstr("\"scite\" was not found along PATH"));
    EXPECT_THAT(last.text().toStdString(), testing::HasSubstr("main.glsl"));
    EXPECT_EQ(LineColour(last), QColor(255, 0, 0));
}

// Counts the paints of a widget.
class TPaintCounter : public QWidget {
public:
    int Paints = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++Paints; }
};

TEST(PaintWhileBusyTest, PaintsPendingUpdatesAtMostOncePerIntervalAndNeverRunsTimers)
{
    TPaintCounter widget;
    widget.resize(100, 100);
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    QApplication::processEvents();

    TPaintWhileBusy pump(50);
    bool timerRan = false;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&] { timerRan = true; });
    timer.start(1);
    QTest::qSleep(60);

    widget.Paints = 0;
    widget.update();
    pump.Poll(); // the interval has passed since the pump was made
    EXPECT_EQ(widget.Paints, 1);
    widget.update();
    pump.Poll(); // too soon
    EXPECT_EQ(widget.Paints, 1);
    QTest::qSleep(60);
    pump.Poll();
    EXPECT_EQ(widget.Paints, 2);
    EXPECT_FALSE(timerRan) << "a timer of the studio could re-enter the engine in the middle of a build";
    QTRY_VERIFY(timerRan);
}

} // namespace
