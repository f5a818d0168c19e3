// The transport of the "Testing" group through real widgets, the real engine and the
// template project's testing libraries (preview in the visuals library's own window).
#include "Support/UTransportTestWindow.h"

#include "Model/UWaveformZoomDisplay.h"

#include <QAction>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

namespace {

constexpr int32_t SAMPLE_RATE = 44100;
// 705600 frames are 16 seconds at 44100 Hz, or 32 beats of 22050 frames each.
constexpr int32_t SONG_FRAMES = 705600;

// A file that cannot be opened gives an empty string, so two missing files would compare equal;
// the caller checks the size of one of them first.
std::string ReadBytes(const std::string& AFile)
{
    std::ifstream in(AFile, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class TransportWindowTest : public testing::Test {
protected:
    // The project is made once and shared by the tests of the suite. Without a display it is not
    // made at all, and the null pointer is what SetUp() takes as the sign to skip.
    static void SetUpTestSuite()
    {
        const char* display = std::getenv("DISPLAY");
        if (display && *display)
            Project = new TTemplateTestProject();
    }
    static void TearDownTestSuite()
    {
        delete Project;
        Project = nullptr;
    }

    void SetUp() override
    {
        // Skipping here leaves Window null. TearDown() still runs then, and resetting an empty
        // pointer does nothing.
        if (!Project)
            GTEST_SKIP() << "DISPLAY is not set: the preview needs an X display (e.g. Xvfb :95)";
        ASSERT_TRUE(Project->Error().empty()) << Project->Error();
        Window = std::make_unique<TTransportTestWindow>();
        ASSERT_TRUE(Window->LoadProject(Project->ProjectFile()));
        Window->show();
        Window->activateWindow();
        // QApplication::focusWidget() is null while no window of the program is active, and Key()
        // sends its events there.
        ASSERT_TRUE(QTest::qWaitForWindowActive(Window.get()));
        // The keys go to whatever has the focus: an edit must not swallow them.
        Window->LoopStartEdit->setFocus();
    }

    void TearDown() override { Window.reset(); }

    // The key goes to the focused widget, not straight to an action, so the shortcuts are tested
    // along the way a real key press takes.
    void Key(Qt::Key AKey, Qt::KeyboardModifiers AModifiers = Qt::NoModifier)
    {
        QTest::keyClick(QApplication::focusWidget(), AKey, AModifiers);
    }

    // Plays, then pauses at APosition.
    void PauseAt(int32_t APosition)
    {
        // The first F9 brings up the run thread and the second pauses it without ending it.
        // Without a run thread the position stays at -1 and there is nothing to seek in.
        Key(Qt::Key_F9);
        ASSERT_TRUE(Window->Engine.GetRunning());
        Key(Qt::Key_F9);
        ASSERT_FALSE(Window->Engine.GetRunning());
        // The position is set after the pause, since playback would move it on before it could be
        // compared.
        Window->Engine.SetAudioPosition(APosition);
        ASSERT_EQ(Window->Engine.GetCurrentAudioPosition(), APosition);
    }

    TEngine& Engine() { return Window->Engine; }

    // Static, because GoogleTest makes a new fixture object for each test while the project has to
    // outlive them.
    static TTemplateTestProject* Project;
    std::unique_ptr<TTransportTestWindow> Window;
};

TTemplateTestProject* TransportWindowTest::Project = nullptr;

TEST_F(TransportWindowTest, F9StartsAndPausesAndTheButtonShowsWhatF9DoesNext)
{
    EXPECT_EQ(Window->PlayPauseBitBtn->text(), "Play");
    EXPECT_FALSE(Window->WaveformUpdateTimer->isActive());
    Key(Qt::Key_F9);
    EXPECT_TRUE(Engine().GetRunning());
    EXPECT_TRUE(Engine().GetRunThreadIsRunning());
    EXPECT_EQ(Window->PlayPauseBitBtn->text(), "||");
    EXPECT_TRUE(Window->WaveformUpdateTimer->isActive());
    EXPECT_EQ(Window->WaveformUpdateTimer->interval(), 100);
    EXPECT_FALSE(Window->PlayAction->isEnabled());
    // F9 moves from one action to the other. Qt treats a shortcut held by two enabled actions as
    // ambiguous and triggers neither, so PlayAction has to give it up.
    EXPECT_TRUE(Window->PlayAction->shortcut().isEmpty());
    EXPECT_EQ(Window->PauseAction->shortcut(), QKeySequence(Qt::Key_F9));

    Key(Qt::Key_F9);
    EXPECT_FALSE(Engine().GetRunning());
    EXPECT_TRUE(Engine().GetRunThreadIsRunning()) << "paused, not stopped";
    EXPECT_EQ(Window->PlayPauseBitBtn->text(), "Play");
    EXPECT_TRUE(Window->WaveformUpdateTimer->isActive()) << "left running";

    // The button does the same as the key.
    QTest::mouseClick(Window->PlayPauseBitBtn, Qt::LeftButton);
    EXPECT_TRUE(Engine().GetRunning());
    EXPECT_EQ(Window->PlayPauseBitBtn->text(), "||");
}

TEST_F(TransportWindowTest, F11AndF12NudgeAHundredthWhilePausedAndAQuarterSecondWhilePlaying)
{
    PauseAt(44100);
    Key(Qt::Key_F12);
    // A hundredth of a second is 44100 / 100 = 441 frames.
    EXPECT_EQ(Engine().GetCurrentAudioPosition(), 44100 + 441);
    Key(Qt::Key_F11);
    Key(Qt::Key_F11);
    // Two steps back from 44541 pass 44100 and end at 43659.
    EXPECT_EQ(Engine().GetCurrentAudioPosition(), 44100 - 441);

    Key(Qt::Key_F9);
    ASSERT_TRUE(Engine().GetRunning());
    // While playing, the run thread publishes the new position with the frame after the seek;
    // what it showed when the key returned may still be from a frame before.
    const int32_t before = Engine().GetCurrentAudioPosition();
    Key(Qt::Key_F12);
    const int32_t shownAtReturn = Engine().GetCurrentAudioPosition();
    const auto started = std::chrono::steady_clock::now();
    // Waits for the first position that differs from the one shown at return. The limit of 5
    // seconds lets a stuck engine fail the checks below instead of hanging the test.
    while (Engine().GetCurrentAudioPosition() == shownAtReturn && std::chrono::steady_clock::now() - started < std::chrono::seconds(5))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const int32_t after = Engine().GetCurrentAudioPosition();
    // A quarter of a second is 44100 / 4 = 11025 frames. Playback only adds to the jump, so that
    // is the lower bound, and the upper one leaves a second for frames played meanwhile: from
    // 50000 the result must lie in 61025 to 105124.
    EXPECT_GE(after - before, 11025);
    EXPECT_LT(after - before, 11025 + SAMPLE_RATE);
}

TEST_F(TransportWindowTest, ShiftF11AndF12SnapToTheDividerGridWhilePaused)
{
    // The expected positions below are multiples of this: 22050, 2 * 22050 = 44100 and 3 * 22050 =
    // 66150.
    ASSERT_EQ(Engine().GetTimeDivider(), 22050);
    struct Case { int32_t From; bool Forward; int32_t To; };
    bool first = true;
    // 50000 lies between two grid lines and goes to the nearer one in the key's direction. 44100
    // is on a line already and must move a whole step, not stay where it is.
    for (const Case& c : {Case{50000, false, 44100}, Case{44100, false, 22050}, Case{44100, true, 66150}, Case{50000, true, 66150}}) {
        // PauseAt() counts on an engine that is not playing yet. After the first case the engine
        // is already paused, so setting the position is enough.
        if (first)
            PauseAt(c.From);
        else
            Engine().SetAudioPosition(c.From);
        first = false;
        Key(c.Forward ? Qt::Key_F12 : Qt::Key_F11, Qt::ShiftModifier);
        EXPECT_EQ(Engine().GetCurrentAudioPosition(), c.To) << c.From << (c.Forward ? " forward" : " back");
    }
}

TEST_F(TransportWindowTest, JumpsGoToTheStartTheEndAndTheLoopPoints)
{
    Engine().SetLoopStartMusicalTime(4);  // beat 4
    Engine().SetLoopEndMusicalTime(12);   // beat 12
    // 100000 lies between the loop points at 88200 and 264600 and is none of the four targets, so
    // no check can pass without a jump.
    PauseAt(100000);
    Key(Qt::Key_F11, Qt::ControlModifier);
    EXPECT_EQ(Engine().GetCurrentAudioPosition(), 4 * 22050);
    Key(Qt::Key_F12, Qt::ControlModifier);
    EXPECT_EQ(Engine().GetCurrentAudioPosition(), 12 * 22050);
    Key(Qt::Key_F11, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(Engine().GetCurrentAudioPosition(), 0);
    Key(Qt::Key_F12, Qt::ControlModifier | Qt::ShiftModifier);
    // Positions count from 0, so the last frame of the song is 705599.
    EXPECT_EQ(Engine().GetCurrentAudioPosition(), SONG_FRAMES - 1) << "the end of the song (the engine keeps it inside)";
}

TEST_F(TransportWindowTest, NoBiggerJumpsAndNoSeekingByMouseWithoutARunThread)
{
    // F9 has not been pressed in this test, so there is no run thread that these keys or the click
    // could move.
    Key(Qt::Key_F12, Qt::ShiftModifier);
    Key(Qt::Key_F11, Qt::ShiftModifier);
    QTest::mouseClick(Window->MusicWaveDisplayPaintBox, Qt::LeftButton, {}, QPoint(400, 30));
    EXPECT_FALSE(Engine().GetRunThreadIsRunning());
    // -1 is the position the engine gives without a run thread, the same as after F10.
    EXPECT_EQ(Engine().GetCurrentAudioPosition(), -1);
    EXPECT_EQ(Window->TimeDisplayLabel->text(), "(time display)");
}

TEST_F(TransportWindowTest, AClickInTheStripSeeksAndUpdatesTheTimeDisplayAtOnce)
{
    PauseAt(0);
    Window->Transport->UpdatePositionDisplays(true);
    // The second line of the label counts beats, not seconds: below, frame 352800 is 352800 /
    // 22050 = 16 beats, though only 8 seconds in.
    EXPECT_EQ(Window->TimeDisplayLabel->text(), "Audio sample: 0\nTime: 0.0000");

    // The expected frames rest on this width: 705600 / 800 = 882 frames a pixel, so x = 400 gives
    // 352800 and x = 200 gives 176400.
    ASSERT_EQ(Window->MusicWaveDisplayPaintBox->width(), 800);
    QTest::mouseClick(Window->MusicWaveDisplayPaintBox, Qt::LeftButton, {}, QPoint(400, 30));
    // The middle of the 800-pixel strip is the middle of the buffer: 16 beats in.
    EXPECT_EQ(Engine().GetCurrentAudioPosition(), SONG_FRAMES / 2);
    EXPECT_EQ(Window->TimeDisplayLabel->text(), "Audio sample: 352800\nTime: 16.0000");

    // Dragging seeks along; moving without a button held does not.
    QTest::mousePress(Window->MusicWaveDisplayPaintBox, Qt::LeftButton, {}, QPoint(100, 30));
    QTest::mouseMove(Window->MusicWaveDisplayPaintBox, QPoint(200, 30));
    EXPECT_EQ(Engine().GetCurrentAudioPosition(), SONG_FRAMES / 4);
    QTest::mouseRelease(Window->MusicWaveDisplayPaintBox, Qt::LeftButton, {}, QPoint(200, 30));
    QTest::mouseMove(Window->MusicWaveDisplayPaintBox, QPoint(600, 30));
    // Had the move to x = 600 been taken as a seek, the position would now be 529200.
    EXPECT_EQ(Engine().GetCurrentAudioPosition(), SONG_FRAMES / 4);
}

TEST_F(TransportWindowTest, F10StopsAndUnloads)
{
    Key(Qt::Key_F9);
    ASSERT_TRUE(Engine().GetRunThreadIsRunning());
    Key(Qt::Key_F10);
    // F9 only pauses and keeps the thread, whereas F10 ends it, and the position falls back to -1.
    EXPECT_FALSE(Engine().GetRunThreadIsRunning());
    EXPECT_FALSE(Engine().GetRunning());
    EXPECT_EQ(Engine().GetCurrentAudioPosition(), -1);
    EXPECT_EQ(Window->PlayPauseBitBtn->text(), "Play");
    EXPECT_FALSE(Window->SaveAudioToFileAction->isEnabled()) << "the audio buffer is gone";
    // The strip paints without the freed buffer.
    Window->MusicWaveDisplayPaintBox->repaint();
    // The display must have let go of its pointer, or the repaint above would read memory that was
    // already freed.
    EXPECT_EQ(Window->Transport->WaveformZoomDisplay().GetAudioBuffer(), nullptr);
}

TEST_F(TransportWindowTest, TheSavedWavFileIsTheRenderedSong)
{
    EXPECT_FALSE(Window->SaveAudioToFileAction->isEnabled()) << "nothing rendered yet";
    ASSERT_EQ(Window->Transport->PrepareSaveAudioDialog(), Window->SaveAudioDialog);
    EXPECT_EQ(Window->SaveAudioDialog->windowTitle(), "Save audio to WAV file");
    EXPECT_EQ(Window->SaveAudioDialog->defaultSuffix(), "wav");
    Key(Qt::Key_F9);
    ASSERT_TRUE(Window->SaveAudioToFileAction->isEnabled());
    const auto started = std::chrono::steady_clock::now();
    // qWait() keeps the event loop running while the song renders, so the window's timers go on as
    // in real use.
    while (!Engine().GetAudioRendererHasEnded() && std::chrono::steady_clock::now() - started < std::chrono::seconds(60))
        QTest::qWait(20);
    // The loop also ends on its time limit, so this tells a finished song from one that took too
    // long.
    ASSERT_TRUE(Engine().GetAudioRendererHasEnded());

    const std::string fromWindow = Project->Folder() / "window.wav";
    const std::string fromCli = Project->Folder() / "cli.wav";
    // The function supplies the file name, so the action runs through without a dialog waiting for
    // input.
    Window->Transport->AskAudioFileName = [&] { return QString::fromStdString(fromWindow); };
    Window->SaveAudioToFileAction->trigger();
    // The command line program renders the same project separately, which gives a reference file
    // to compare byte for byte.
    const TProgramRun run = RunProgram(ProgramPath("IntroforgerCli"), {"wav", Project->ProjectDirectory(), fromCli});
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    const std::string song = ReadBytes(fromWindow);
    // A WAV header of 44 bytes and 4 bytes for each frame: 44 + 705600 * 4 = 2822444. This also
    // rules out an empty string from a file that was not written.
    EXPECT_EQ(song.size(), 44u + SONG_FRAMES * 4u);
    // Comparing inside EXPECT_TRUE keeps megabytes of binary data out of the message when the
    // files differ.
    EXPECT_TRUE(song == ReadBytes(fromCli)) << "the window's file differs from IntroforgerCli wav";

    // Cancelling the dialog writes nothing; an unwritable file is reported, not swallowed.
    Window->Transport->AskAudioFileName = [] { return QString(); };
    Window->SaveAudioToFileAction->trigger();
    EXPECT_THROW(Window->Transport->SaveAudioToFile(Project->Folder() / "missing/folder/x.wav"), std::exception);
}

TEST_F(TransportWindowTest, ARebuildDetachesTheStripFromTheAudioAndStartsItAfresh)
{
    PauseAt(123456);
    TWaveformZoomDisplay& display = Window->Transport->WaveformZoomDisplay();
    const auto started = std::chrono::steady_clock::now();
    // Each round gives the displays a tick and then lets the event loop run, until the whole
    // waveform is cached or a minute has passed.
    while (!display.GetFullyCached() && std::chrono::steady_clock::now() - started < std::chrono::seconds(60)) {
        Window->Transport->UpdatePositionDisplays(false);
        QTest::qWait(20);
    }
    ASSERT_TRUE(display.GetFullyCached());

    // The order matters: the rebuild ends the run thread that the audio belongs to, so the strip
    // has to drop the buffer first. Resetting the waveform afterwards clears what was cached from
    // the old song.
    Window->Transport->DetachAudioBuffer();
    EXPECT_EQ(display.GetAudioBuffer(), nullptr);
    Engine().RebuildDLLs();
    Window->Transport->ResetWaveform();
    EXPECT_FALSE(display.GetFullyCached());
    EXPECT_FALSE(display.FullyInvalidatedInFullyCachedState);
    EXPECT_EQ(display.GetCache().GetCachedLengthPixelPositions(), 0);
    // The rebuild ended the run thread: the button offers Play.
    EXPECT_FALSE(Engine().GetRunThreadIsRunning());
    Window->Transport->RefreshPlayPauseButton();
    EXPECT_EQ(Window->PlayPauseBitBtn->text(), "Play");
}

TEST_F(TransportWindowTest, OnceFullyCachedATickRepaintsOnlyTheBandAroundThePlaybackPosition)
{
    PauseAt(0);
    // PauseAt() has started this timer, and a tick of its own between two calls would change the
    // last painted rectangle.
    Window->WaveformUpdateTimer->stop(); // the test gives the ticks itself
    const auto started = std::chrono::steady_clock::now();
    TWaveformZoomDisplay& display = Window->Transport->WaveformZoomDisplay();
    while (!display.FullyInvalidatedInFullyCachedState && std::chrono::steady_clock::now() - started < std::chrono::seconds(60)) {
        Window->Transport->UpdatePositionDisplays(false);
        QTest::qWait(20);
    }
    ASSERT_TRUE(display.FullyInvalidatedInFullyCachedState);
    // Lets the pending repaint of the whole strip happen, so that the rectangle read next is that
    // one.
    QTest::qWait(50);
    EXPECT_EQ(Window->Transport->GetLastWaveformPaintRect(), Window->MusicWaveDisplayPaintBox->rect());

    Engine().SetAudioPosition(SONG_FRAMES / 2);
    Window->Transport->UpdatePositionDisplays(true);
    // No events are processed between the update and this line, so the update itself has to
    // repaint before it returns.
    const QRect band = Window->Transport->GetLastWaveformPaintRect();
    // From column 1 (frame 0) to column 401 (frame 352800), 10 columns more on each side.
    EXPECT_EQ(band.left(), 0);
    // QRect::right() is the last column inside: ten columns from 401 on end at 410. On the left 1
    // - 10 = -9 is cut off at 0.
    EXPECT_EQ(band.right(), 410);
    Window->Transport->UpdatePositionDisplays(true);
    // The old and the new position are now both column 401, so the band starts at 401 - 10 = 391
    // and ends at 410.
    EXPECT_EQ(Window->Transport->GetLastWaveformPaintRect(), QRect(391, 0, 20, Window->MusicWaveDisplayPaintBox->height()))
        << "standing still: only the 20 columns around the position";
}

} // namespace
