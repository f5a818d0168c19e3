// The transport in the real main window over the template project: the function keys from
// wherever the focus is, the loop controls, the music refresh's divider, the rebuild.
#include "Support/UStudioTestProject.h"
#include "UMainForm.h"
#include "UProcessOutputMemo.h"
#include "UStudioControls.h"
#include "UTransportController.h"
#include "UVisualsForm.h"

#include "Engine/UEngine.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

namespace {

// Length in audio frames of the song the tests play, 32 beats of 22050. The strip click below
// scales its pixel position by this number, so it must match the template's song.
constexpr int32_t SONG_FRAMES = 705600;

// Gives each test its own project and a real main window over it. Tests send keys and clicks to
// the window, then read the outcome back from the engine, the transport's widgets or the project's
// files.
class MainWindowTransportTest : public testing::Test {
protected:
    void SetUp() override
    {
        // An empty DISPLAY counts as unset. The skip leaves SetUp at once, so the test body
        // doesn't run, but TearDown still does, with Window null.
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display)
            GTEST_SKIP() << "DISPLAY is not set: the preview needs an X display (e.g. Xvfb :95)";
        // Set before the command-line program and the window start, so that both have it in their
        // environment.
        setenv("INTROFORGER_AUDIO_DEVICE", "none", 1);
        // The testing libraries are built before the window exists, so the first F9 of a test has
        // something to play.
        const TProgramRun run = RunProgram(ProgramPath("IntroforgerCli"), {"dlls", Project.ProjectDir()});
        ASSERT_EQ(run.ExitCode, 0) << run.Output;
        Window = std::make_unique<TMainForm>(TStudioTestProject::ProgramDir(),
            QStringList{QString::fromStdString(Project.ProjectFile())});
        Window->show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return Window->GetStarted(); }));
        Window->activateWindow();
        // Key() sends to the application's focus widget, and there is none until one of its
        // windows is active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(Window.get()));
    }

    // The window goes first, while the project it works on still exists.
    void TearDown() override { Window.reset(); }

    TEngine& Engine() { return Window->Engine(); }

    // Sends the key to whichever widget has the focus, so a test picks the receiver with
    // setFocus(). Some widget must have the focus.
    void Key(Qt::Key AKey, Qt::KeyboardModifiers AModifiers = Qt::NoModifier)
    {
        QTest::keyClick(QApplication::focusWidget(), AKey, AModifiers);
    }

    // Runs the event loop in 20 ms steps until the condition holds, for at most 60 seconds. A
    // timeout isn't reported, so callers check the condition again afterwards.
    void WaitUntil(const std::function<bool()>& ACondition)
    {
        const auto started = std::chrono::steady_clock::now();
        while (!ACondition() && std::chrono::steady_clock::now() - started < std::chrono::seconds(60))
            QTest::qWait(20);
    }

    TStudioTestProject Project;
    std::unique_ptr<TMainForm> Window;
};

TEST_F(MainWindowTransportTest, FunctionKeysWorkWithTheFocusInAnEditAndTheButtonFollows)
{
    EXPECT_EQ(Window->Transport().PlayPauseBitBtn()->text(), "Play");
    Window->LoopStartEdit->setFocus();
    Key(Qt::Key_F9);
    ASSERT_TRUE(Engine().GetRunning());
    EXPECT_EQ(Window->Transport().PlayPauseBitBtn()->text(), "||");
    EXPECT_EQ(Window->Transport().PlayPauseBitBtn()->Action(), Window->PauseAction);
    EXPECT_TRUE(Window->Transport().WaveformUpdateTimer()->isActive());
    EXPECT_EQ(Window->LoopStartEdit->text(), "0") << "the edit did not take the key";

    Window->ProcessOutputMemo->setFocus();
    Key(Qt::Key_F9);
    EXPECT_FALSE(Engine().GetRunning());
    EXPECT_EQ(Window->Transport().PlayPauseBitBtn()->text(), "Play");

    // The divider comes from the music refresh (the template counts in beats of 22050 frames).
    Window->TimeDividerEdit->setFocus();
    // Playback is paused here, so the position moves only by the keys. 50000 lies between beats 2
    // and 3: Shift+F11 goes back to 2 * 22050 = 44100, Shift+F12 on to 3 * 22050 = 66150, and
    // plain F12 adds 441 frames.
    Engine().SetAudioPosition(50000);
    Key(Qt::Key_F11, Qt::ShiftModifier);
    EXPECT_EQ(Engine().GetCurrentAudioPosition(), 44100);
    Key(Qt::Key_F12, Qt::ShiftModifier);
    EXPECT_EQ(Engine().GetCurrentAudioPosition(), 66150);
    Key(Qt::Key_F12);
    EXPECT_EQ(Engine().GetCurrentAudioPosition(), 66150 + 441);

    // The strip seeks, and the time display follows at once.
    QWidget* strip = Window->Transport().MusicWaveDisplayPaintBox();
    QTest::mouseClick(strip, Qt::LeftButton, {}, QPoint(strip->width() / 2, strip->height() / 2));
    // Halves the width first, as the click does, so both use the same whole pixel: a width of 701
    // gives pixel 350 and frame 352296. The product is 64-bit because 705600 times 3044 pixels or
    // more exceeds int32_t.
    const int32_t middle = static_cast<int32_t>(static_cast<int64_t>(SONG_FRAMES) * (strip->width() / 2) / strip->width());
    EXPECT_EQ(Engine().GetCurrentAudioPosition(), middle);
    EXPECT_TRUE(Window->Transport().TimeDisplayLabel()->text().startsWith("Audio sample: " + QString::number(middle) + "\nTime: "))
        << Window->Transport().TimeDisplayLabel()->text().toStdString();

    Window->LoopEndEdit->setFocus();
    Key(Qt::Key_F10);
    // Stop ends the run thread, whereas pause keeps it and only makes GetRunning() false.
    EXPECT_FALSE(Engine().GetRunThreadIsRunning());
    EXPECT_EQ(Window->Transport().PlayPauseBitBtn()->text(), "Play");
}

TEST_F(MainWindowTransportTest, LoopControlsReachTheEngineAndTheMusicalRuler)
{
    Key(Qt::Key_F9);
    ASSERT_TRUE(Engine().GetRunThreadIsRunning());
    ASSERT_FALSE(Engine().GetLoopEnabled());
    QTest::mouseClick(Window->LoopCheckBox, Qt::LeftButton);
    EXPECT_TRUE(Engine().GetLoopEnabled());
    EXPECT_NE(Project.Read("Main.config").find("LOOP_ENABLED=1"), std::string::npos);

    // Selecting the old text first makes the typed digit replace it instead of joining it.
    Window->LoopStartEdit->selectAll();
    QTest::keyClicks(Window->LoopStartEdit, "4");
    // Typed text is saved once its key event is done.
    WaitUntil([&] { return Engine().GetLoopStartAudioPosition() == 4 * 22050; });
    Window->LoopEndEdit->selectAll();
    QTest::keyClicks(Window->LoopEndEdit, "8");
    WaitUntil([&] { return Engine().GetLoopEndAudioPosition() == 8 * 22050; });
    // Checked again because WaitUntil() returns silently on a timeout. The edits count in beats,
    // so 4 becomes frame 88200 and 8 becomes 176400.
    EXPECT_EQ(Engine().GetLoopStartAudioPosition(), 4 * 22050);
    EXPECT_EQ(Engine().GetLoopEndAudioPosition(), 8 * 22050);
    const TWaveformZoomDisplay& display = Window->Transport().WaveformZoomDisplay();
    EXPECT_EQ(display.GetLeftLoopLocatorPos(), 4 * 22050);
    EXPECT_EQ(display.GetRightLoopLocatorPos(), 8 * 22050);
    EXPECT_EQ(display.GetRulerMajorUnitDuration(), 22050);

    // Paused, a jump shows at once (while playing, the next frame publishes it).
    Key(Qt::Key_F9);
    ASSERT_FALSE(Engine().GetRunning());
    Key(Qt::Key_F12, Qt::ControlModifier);
    EXPECT_EQ(Engine().GetCurrentAudioPosition(), 8 * 22050);
    Key(Qt::Key_F11, Qt::ControlModifier);
    EXPECT_EQ(Engine().GetCurrentAudioPosition(), 4 * 22050);
}

TEST_F(MainWindowTransportTest, ThePreviewCaptionShowsTheFrameRateOnlyWhileARunThreadExists)
{
    const auto caption = [&] { return Window->VisualsForm()->windowTitle(); };
    // Requires a number with exactly one decimal, such as "Avg 60.0 fps", so the "not available"
    // caption can't match.
    const QRegularExpression frameRate(QStringLiteral("^Avg [0-9]+\\.[0-9] fps$"));
    Key(Qt::Key_F9);
    ASSERT_TRUE(Engine().GetRunning());
    WaitUntil([&] { return frameRate.match(caption()).hasMatch(); });
    EXPECT_TRUE(frameRate.match(caption()).hasMatch()) << caption().toStdString();

    // Stopped, nothing draws: the next position refresh says so instead of the last rate.
    Key(Qt::Key_F10);
    ASSERT_FALSE(Engine().GetRunThreadIsRunning());
    WaitUntil([&] { return caption() == "Avg fps not available."; });
    EXPECT_EQ(caption().toStdString(), "Avg fps not available.");
}

TEST_F(MainWindowTransportTest, RebuildingKeepsThePreviewPausedOrPlayingWhereItWas)
{
    // Starting and then pausing leaves a run thread that isn't running, and the position set next
    // stays put.
    Key(Qt::Key_F9);
    Key(Qt::Key_F9);
    Engine().SetAudioPosition(123456);
    TWaveformZoomDisplay& display = Window->Transport().WaveformZoomDisplay();
    // The flag must be true before the rebuild, or finding it false afterwards would prove
    // nothing.
    WaitUntil([&] { return display.FullyInvalidatedInFullyCachedState; });
    ASSERT_TRUE(display.FullyInvalidatedInFullyCachedState);

    // The checks that follow don't wait, so the rebuild and the return to the paused state must be
    // complete when trigger() returns.
    Window->RebuildTestingDLLsAction->trigger();
    EXPECT_TRUE(Engine().GetRunThreadIsRunning());
    EXPECT_FALSE(Engine().GetRunning()) << "still paused";
    EXPECT_EQ(Engine().GetCurrentAudioPosition(), 123456);
    EXPECT_EQ(Window->Transport().PlayPauseBitBtn()->text(), "Play");
    EXPECT_FALSE(display.FullyInvalidatedInFullyCachedState) << "the strip starts afresh";
    // The resumed preview renders into a new buffer; the next update shows it.
    WaitUntil([&] { return display.GetAudioBuffer() == reinterpret_cast<const int16_t*>(Engine().GetAudioBuffer()); });
    EXPECT_EQ(display.GetAudioBuffer(), reinterpret_cast<const int16_t*>(Engine().GetAudioBuffer()));

    Key(Qt::Key_F9);
    Window->RebuildTestingDLLsAction->trigger();
    EXPECT_TRUE(Engine().GetRunning()) << "playing again";
    // Playback may already have moved on, so the old position is only a lower bound here.
    EXPECT_GE(Engine().GetCurrentAudioPosition(), 123456);
    EXPECT_EQ(Window->Transport().PlayPauseBitBtn()->text(), "||");
}

} // namespace
