// "Export video..." in the main window with the real engine: the dialog's defaults, the
// progress window while the frames are drawn, Cancel, and a finished export in the log.
// The project's testing libraries are the test suite's (a one-second fake song, the
// template's visuals library with a 64 x 48 window). INTROFORGER_SCREENSHOT_DIR, when set,
// receives pictures of the two windows.

#include "Engine/UEngine.h"
#include "Script/UCommandExecution.h"
#include "Support/TestSupport.h"
#include "UExportVideoForm.h"
#include "UGuard.h"
#include "UMainForm.h"
#include "UProcessOutputMemo.h"
#include "UVideoExportProgressForm.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

namespace fs = std::filesystem;
using testing::ElementsAre;
using testing::HasSubstr;

namespace {

class VideoExportWindowTest : public testing::Test {
protected:
    TTempFolder Folder;
    QStringList Errors;
    std::unique_ptr<TMainForm> Form;

    void SetUp() override
    {
        if (FindProgramAlongPath("ffmpeg").empty())
            GTEST_SKIP() << "ffmpeg is not installed (Debian package ffmpeg)";
        SetErrorPresenter([this](QWidget*, const QString& AMessage) { Errors << AMessage; });
        setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
        Folder.Write("p/Demo.introforger", "ACTIVE_CONFIG=Main.config\nAUTOREBUILD_DLLS=0\n");
        // The template's settings, which the window shows, with a small size and no loop.
        fs::copy_file(ProgramPath("Templates/4k_intro/Main.config"), Folder / "p/Main.config");
        Folder.Write("p/Main.config", Folder.Read("p/Main.config") +
                                          "RESOLUTION_X=64\nRESOLUTION_Y=48\nOUTPUT_EXE_NAME=demo\nLOOP_END=0\n");
        Folder.Write("p/shader.glsl", "#version 120\nuniform float time; uniform vec2 resolution;\n"
                                      "void main() { gl_FragColor = vec4(gl_FragCoord.xy / resolution, "
                                      "fract(time), 1.0); }\n");
        fs::copy_file(FAKE_AUDIO_LIBRARY, Folder / "p/debug_audio.so");
        fs::copy_file(TEMPLATE_VISUALS_LIBRARY, Folder / "p/debug_visuals.so");
        Form = std::make_unique<TMainForm>(ProgramPath(""), QStringList {QString::fromStdString(Folder / "p/Demo.introforger")});
        Form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return Form->GetStarted(); }, 60000));
    }
    void TearDown() override
    {
        Form.reset();
        SetErrorPresenter(nullptr);
        EXPECT_TRUE(Errors.isEmpty()) << Errors.join("\n").toStdString();
    }

    static void Screenshot(QWidget* AWidget, const char* AName)
    {
        const char* folder = std::getenv("INTROFORGER_SCREENSHOT_DIR");
        if (folder != nullptr && *folder != '\0')
            AWidget->grab().save(QString(folder) + "/" + AName + ".png");
    }

    // Triggers "Export video..." and runs AOnDialog on its dialog while it is open.
    void ExportVideo(const std::function<void(TExportVideoForm&)>& AOnDialog)
    {
        bool seen = false;
        QTimer::singleShot(0, [&] {
            TExportVideoForm* form = nullptr;
            (void)QTest::qWaitFor([&] {
                form = Form->findChild<TExportVideoForm*>("ExportVideoForm");
                return form && form->isVisible();
            }, 30000);
            if (form == nullptr)
                return;
            seen = true;
            AOnDialog(*form);
        });
        QAction* action = Form->findChild<QAction*>("ExportVideoAction");
        ASSERT_NE(action, nullptr);
        ASSERT_TRUE(action->isEnabled());
        action->trigger();
        EXPECT_TRUE(seen);
    }

    TVideoExportProgressForm* ProgressForm() { return Form->findChild<TVideoExportProgressForm*>("VideoExportProgressForm"); }
    std::string LogText() { return Form->ProcessOutputMemo->toPlainText().toStdString(); }
};

TEST_F(VideoExportWindowTest, DialogProposesTheConfigurationsSizeAndTheProgressWindowShowsTheFrames)
{
    ExportVideo([&](TExportVideoForm& AForm) {
        EXPECT_EQ(AForm.VideoFileNameEdit->text().toStdString(), Folder / "p/demo.mp4");
        EXPECT_EQ(AForm.VideoSizeComboBox->currentText().toStdString(), "Configuration's resolution (64 \u00d7 48)");
        EXPECT_EQ(AForm.VideoFpsComboBox->currentText().toStdString(), "60 fps");
        EXPECT_EQ(AForm.VideoRangeComboBox->currentText().toStdString(), "Whole production (0:00.0 to 0:01.0)");
        // An empty loop is not offered.
        EXPECT_EQ(AForm.VideoRangeComboBox->count(), 1);
        AForm.VideoFormatComboBox->setCurrentIndex(1);
        EXPECT_EQ(AForm.VideoFileNameEdit->text().toStdString(), Folder / "p/demo.mkv");
        AForm.VideoFpsComboBox->setCurrentIndex(3);
        Screenshot(&AForm, "export-video-dialog");
        QTest::mouseClick(AForm.VideoExportButton, Qt::LeftButton);
    });
    TVideoExportProgressForm* progress = ProgressForm();
    ASSERT_NE(progress, nullptr);
    EXPECT_TRUE(progress->isVisible());
    EXPECT_EQ(progress->VideoExportProgressBar->maximum(), 24);
    // The studio stays responsive: the main window's timers and events go on meanwhile.
    ASSERT_TRUE(QTest::qWaitFor([&] { return progress->VideoExportProgressBar->value() >= 2; }, 60000));
    EXPECT_THAT(progress->VideoFramesLabel->text().toStdString(), HasSubstr(" of 24"));
    Screenshot(progress, "export-video-progress");
    ASSERT_TRUE(QTest::qWaitFor([&] { return ProgressForm() == nullptr; }, 120000));
    EXPECT_THAT(LogText(), HasSubstr("24 frames at 24 fps"));
    EXPECT_THAT(LogText(), HasSubstr("Video written: " + Folder / "p/demo.mkv"));
    EXPECT_TRUE(fs::is_regular_file(Folder / "p/demo.mkv"));
    Screenshot(Form->findChild<QWidget*>("ReleaseGroupBox"), "release-group");
}

TEST_F(VideoExportWindowTest, CancelClosesTheProgressWindowAndLeavesNothing)
{
    const std::vector<std::string> before = SortedFileNames(Folder / "p");
    // At the project's own 64 x 48 the whole export can end before Cancel is pressed: at
    // 1920 x 1080 every frame takes long enough for Cancel to come in the middle.
    ExportVideo([&](TExportVideoForm& AForm) {
        const int fullHd = AForm.VideoSizeComboBox->findText("1920", Qt::MatchContains);
        ASSERT_GE(fullHd, 0);
        AForm.VideoSizeComboBox->setCurrentIndex(fullHd);
        QTest::mouseClick(AForm.VideoExportButton, Qt::LeftButton);
    });
    TVideoExportProgressForm* progress = ProgressForm();
    ASSERT_NE(progress, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return progress->VideoExportProgressBar->value() >= 1; }, 60000));
    QTest::mouseClick(progress->VideoExportCancelButton, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ProgressForm() == nullptr; }, 60000));
    EXPECT_THAT(LogText(), HasSubstr("Video export cancelled: nothing was written."));
    EXPECT_EQ(SortedFileNames(Folder / "p"), before);
}

} // namespace
