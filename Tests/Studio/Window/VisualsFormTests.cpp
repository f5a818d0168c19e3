// The preview window with the real engine: the template project's testing libraries, built
// through the engine, draw into the window's native child from the run thread while the
// window is changed.
#include "Engine/UEngine.h"
#include "UGuard.h"
#include "UVisualsForm.h"
#include "Platform/UWindowStacking.h"
#include "Support/TestSupport.h"
#include "Support/XWindowProbe.h"
#include "Common/UFileSystem.h"
#include "Runtime/UTestingLibraryFiles.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPixmap>
#include <QScreen>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

namespace fs = std::filesystem;

namespace {

// Distinct colours among every 7th pixel: a blank or single-colour picture has one or two.
size_t ColourCount(const QImage& AImage)
{
    // RGB32 gives each pixel one 32-bit word and leaves no padding at the end of a row, so the
    // whole picture can be read as one array.
    const QImage image = AImage.convertToFormat(QImage::Format_RGB32);
    const auto* pixels = reinterpret_cast<const uint32_t*>(image.constBits());
    std::set<uint32_t> colours;
    // The mask drops the unused top byte, so that only red, green and blue tell colours apart. A
    // null image has no pixels and gives 0.
    for (qsizetype i = 0; i < qsizetype(image.width()) * image.height(); i += 7)
        colours.insert(pixels[i] & 0xFFFFFF);
    return colours.size();
}

TEST(VisualsFormTest, CaptionMenuAndSizeWithoutAPreview)
{
    TVisualsForm form;
    EXPECT_EQ(form.windowTitle(), "Visuals preview");
    form.DisplayAverageFrameTime(16.7f);
    // 1000 ms / 16.7 ms = 59.88, shown with one decimal.
    EXPECT_EQ(form.windowTitle(), "Avg 59.9 fps");
    // A negative time stands for no measurement and must not be turned into a frame rate.
    form.DisplayAverageFrameTime(-1);
    EXPECT_EQ(form.windowTitle(), "Avg fps not available.");

    TVisualsPreviewSurface* surface = form.findChild<TVisualsPreviewSurface*>("VisualsPreviewSurface");
    ASSERT_NE(surface, nullptr);
    // Without a paint engine Qt draws nothing into the surface, which would otherwise cover the
    // picture the engine draws in its native window.
    EXPECT_EQ(surface->paintEngine(), nullptr);
    EXPECT_TRUE(surface->testAttribute(Qt::WA_PaintOnScreen));
    form.SetPreviewResolution("320", "200");
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_EQ(surface->size(), QSize(320, 200));
    // The fallback replaces the whole size: neither 1280 nor the earlier 320 x 200 remains.
    form.SetPreviewResolution("1280.0", "x");
    QTRY_COMPARE(surface->size(), QSize(640, 480));

    QAction* stayOnTop = form.findChild<QAction*>("StayOnTopMenuItem");
    ASSERT_NE(stayOnTop, nullptr);
    ASSERT_NE(form.findChild<QMenu*>("PopupMenu1"), nullptr);
    EXPECT_EQ(stayOnTop->text(), "Stay on top");
    EXPECT_FALSE(stayOnTop->isChecked());
    // Changing window flags can make Qt recreate a native window. The engine draws by this id, so
    // it has to stay the same through the changes below.
    const uintptr_t handle = form.PreviewWindowHandle();
    stayOnTop->trigger();
    EXPECT_TRUE(stayOnTop->isChecked());
    EXPECT_TRUE(WindowStaysOnTop(&form));
    // Showing again keeps the state, and the preview surface's window.
    form.hide();
    QApplication::processEvents();
    form.show();
    QApplication::processEvents();
    EXPECT_TRUE(WindowStaysOnTop(&form));
    EXPECT_EQ(form.PreviewWindowHandle(), handle);
    // An unchanged number does not prove that the window is still there, so the X server is asked
    // as well.
    EXPECT_TRUE(XWindowExists(handle));
    stayOnTop->trigger();
    EXPECT_FALSE(stayOnTop->isChecked());
    EXPECT_FALSE(WindowStaysOnTop(&form));
}

TEST(VisualsFormTest, StayOnTopBeforeTheWindowExistsIsKeptWhenItIsShown)
{
    TVisualsForm form;
    // The window has not been shown yet, so the choice has to be remembered and applied once it
    // is.
    form.StayOnTopMenuItem()->trigger();
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_TRUE(WindowStaysOnTop(&form));
}

TEST(VisualsFormTest, GrabbingWithoutARunThreadGivesANullImage)
{
    TEngine engine;
    TVisualsForm form;
    EXPECT_TRUE(form.GrabPreviewFrame(engine).isNull());
}

// A new project from the template with its testing libraries built through the engine.
class VisualsFormPlaybackTest : public testing::Test {
protected:
    TTempFolder Folder;
    TEngine Engine;
    std::vector<std::string> Log;

    void SetUp() override
    {
        setenv("INTROFORGER_AUDIO_DEVICE", "none", 1);
        setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
        fs::create_directories(Folder / "tmp");
        // The folder is created before TMPDIR points to it, and the variable is set before the
        // engine makes the project. setenv() copies the text, so the temporary string may go.
        setenv("TMPDIR", (Folder / "tmp").c_str(), 1);
        Engine.SetProgramPath(std::string(INTROFORGER_PROGRAM_DIR) + "/");
        Engine.SetOnAddProcessOutputLine([this](const std::string& ALine, int32_t) { Log.push_back(ALine); });
        ASSERT_TRUE(Engine.NewProject("4k_intro"));
        Engine.RebuildDLLs();
        // The rebuild is judged by the file it should leave behind, and the collected log explains
        // a failure.
        ASSERT_TRUE(fs::exists(Engine.GetProjectDirectory() + VisualsTestingLibraryFileName()))
            << testing::PrintToString(Log);
    }

    void TearDown() override
    {
        // The libraries are unloaded before their folder is deleted, while the engine and the log
        // its callback writes to still exist.
        Engine.StopAndUnloadDLLs();
        unsetenv("TMPDIR");
        fs::remove_all(RemoveTrailingBackslash(Engine.GetProjectDirectory()));
    }

    // Waits until the run thread's position moved on by at least a tenth of a second.
    bool PreviewAdvances()
    {
        // 4410 frames are a tenth of a second at 44100 Hz. Events are processed during the wait,
        // so the window keeps reacting while the run thread draws.
        const int32_t start = Engine.GetCurrentAudioPosition();
        return QTest::qWaitFor([&] { return Engine.GetCurrentAudioPosition() > start + 4410; }, 10000);
    }

    // What the X server shows in the preview surface's window.
    static QImage OnScreen(TVisualsForm& AForm)
    {
        // Grabbing by window id reads the pixels from the screen. QWidget::grab() would ask Qt to
        // paint the widget and miss what the engine drew.
        return QGuiApplication::primaryScreen()->grabWindow(AForm.PreviewSurface()->winId()).toImage();
    }
};

TEST_F(VisualsFormPlaybackTest, TheWindowIdSurvivesStayOnTopAndOtherChangesWhileTheEnginePlays)
{
    TVisualsForm form;
    form.SetPreviewResolution(Engine.GetEffectiveVariableValueInActiveConfig("RESOLUTION_X"),
                              Engine.GetEffectiveVariableValueInActiveConfig("RESOLUTION_Y"));
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    const uintptr_t handle = form.PreviewWindowHandle();
    const WId topLevel = form.winId();

    // The engine needs the window before Play(), because the run thread draws into it.
    Engine.SetVisualsWindowHandle(handle);
    ASSERT_TRUE(Engine.Play(0)) << testing::PrintToString(Log);
    ASSERT_TRUE(PreviewAdvances());
    // The picture may take a while to appear, so the check is repeated. More than 50 colours rules
    // out a blank window.
    QTRY_VERIFY_WITH_TIMEOUT(ColourCount(OnScreen(form)) > 50, 10000);

    form.StayOnTopMenuItem()->trigger();
    QApplication::processEvents();
    form.hide();
    QApplication::processEvents();
    form.show();
    QApplication::processEvents();
    EXPECT_TRUE(WindowStaysOnTop(&form));
    form.StayOnTopMenuItem()->trigger();
    form.SetPreviewResolution("800", "600");
    form.DisplayAverageFrameTime(Engine.GetAverageFrameTimeMs());
    EXPECT_THAT(form.windowTitle().toStdString(), testing::MatchesRegex("Avg [0-9]+\\.[0-9] fps"));
    QApplication::processEvents();

    // The engine was given the handle only once, so a new id here would leave it drawing into a
    // window that is gone.
    EXPECT_EQ(form.PreviewWindowHandle(), handle);
    EXPECT_EQ(form.winId(), topLevel);
    EXPECT_TRUE(XWindowExists(handle));
    EXPECT_TRUE(PreviewAdvances()) << testing::PrintToString(Log);
    QTRY_VERIFY_WITH_TIMEOUT(ColourCount(OnScreen(form)) > 50, 10000);

    // The screenshot's picture comes from the engine, at the window's client size.
    Engine.Stop();
    // Stop() ends playback but leaves the libraries loaded, so the engine can still supply a
    // frame; TearDown() unloads them.
    const QImage frame = form.GrabPreviewFrame(Engine);
    EXPECT_EQ(frame.size(), QSize(800, 600));
    EXPECT_GT(ColourCount(frame), 50u);
}

} // namespace
