#include "Support/FileFaults.h"
#include "Support/TestSupport.h"

#include <QColor>
#include <QImage>
#include <QString>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;
using testing::HasSubstr;

namespace {

// A project whose testing libraries are the test suite's own: the fake audio library
// (one second at 44100 frames per second; frame N holds N & 0x7fff left and its
// negation right) and, for frames, a minimal real OpenGL library that opens a 64 x 48
// window of its own.
class CliPreviewTest : public testing::Test {
protected:
    TTempFolder Folder;

    CliPreviewTest()
    {
        Folder.Write("p/Demo.introforger", "ACTIVE_CONFIG=Main.config\nAUTOREBUILD_DLLS=0\n");
        Folder.Write("p/Main.config", "SHADER_FILE=shader.glsl\nRESOLUTION_X=64\nRESOLUTION_Y=48\nAUDIO_DELAY=100\n");
        Folder.Write("p/shader.glsl", "#version 120\nvoid main() { gl_FragColor = vec4(1.0, 0.5, 0.0, 1.0); }\n");
        fs::copy_file(FAKE_AUDIO_LIBRARY, Folder / "p/debug_audio.so");
        fs::copy_file(REAL_VISUALS_LIBRARY, Folder / "p/debug_visuals.so");
    }

    TProgramRun Cli(const std::vector<std::string>& AArguments)
    {
        return RunProgram(ProgramPath("IntroforgerCli"), AArguments, Folder.Path());
    }
};

TEST_F(CliPreviewTest, WavHoldsTheDelayThenTheWholeSong)
{
    TProgramRun run = Cli({"wav", "p", "song.wav"});
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_THAT(run.Output, HasSubstr("Wrote 44200 frames to song.wav"));
    const std::string wav = Folder.Read("song.wav");
    ASSERT_EQ(wav.size(), 44u + 44200u * 4u);
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    int16_t samples[4];
    std::memcpy(samples, wav.data() + 44 + 101 * 4, sizeof samples);
    EXPECT_EQ(samples[0], 1);
    EXPECT_EQ(samples[1], -1);
    EXPECT_EQ(samples[2], 2);
    std::memcpy(samples, wav.data() + 44 + 99 * 4, 4);
    EXPECT_EQ(samples[0], 0);
}

// A project built only from the command line gets the music values the studio would
// derive: exe derives them before its build (the build script sees them), dlls after its
// build, each writing only what changed.
TEST_F(CliPreviewTest, ExeAndDllsDeriveTheMusicValuesFromTheAudioLibrary)
{
    Folder.Write("p/Main.config", "SHADER_FILE=shader.glsl\nAUDIO_DELAY=100\nOUTPUT_EXE_NAME=intro\n"
                                  "MUSIC_4KLANG_INC_FILE=4klang.inc\nTIME_BASE=seconds\nMUSIC_BEATS_PER_BAR=4\n"
                                  "LOOP_START=0\nLOOP_END=1\n");
    Folder.Write("p/BuildEXE.script",
                 "include $(CONFIG_FILE)\n$(OUTPUT_EXE_NAME):\n\tsh -c \"echo $(TIME_DIVIDER_INT) $(PROD_END_TIME) > $@\"\n");
    Folder.Write("p/BuildDLLs.script", std::string("debug_audio.so:\n\tcp ") + FAKE_AUDIO_LIBRARY +
                                           " $@\n\ndebug_visuals.so:\n\ttouch $@\n");

    TProgramRun run = Cli({"exe", "p"});
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_EQ(Folder.Read("p/intro"), "44100 44200\n");
    EXPECT_THAT(Folder.Read("p/Main.config"), HasSubstr("\nTIME_DIVIDER=44100.000\nTIME_DIVIDER_INT=44100\n"
                                                        "PROD_END_TIME=44200\nAUDIO_BUFFER_ALLOCATED_LENGTH=44200\n"
                                                        "AUDIO_SAMPLING_RATE=44100\n"));

    // Nothing changed: the configuration is not written again.
    const fs::file_time_type past = fs::file_time_type::clock::now() - std::chrono::hours(1);
    fs::last_write_time(Folder / "p/Main.config", past);
    ASSERT_EQ(Cli({"exe", "p"}).ExitCode, 0);
    EXPECT_EQ(fs::last_write_time(Folder / "p/Main.config"), past);

    Folder.Write("p/Main.config", Folder.Read("p/Main.config") + "TIME_BASE=beats\n");
    run = Cli({"dlls", "p"});
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_THAT(Folder.Read("p/Main.config"), HasSubstr("\nTIME_DIVIDER=21425.101\nTIME_DIVIDER_INT=21425\n"));

    // Without an audio library nothing is derived, the user is told, and the build goes on.
    fs::remove(Folder / "p/debug_audio.so");
    const std::string before = Folder.Read("p/Main.config");
    run = Cli({"exe", "p"});
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_THAT(run.Output, HasSubstr("IntroforgerCli exe: warning: The audio library " + Folder.Path() +
                                      "p/debug_audio.so gave no song values; the music values were not derived."));
    EXPECT_EQ(Folder.Read("p/Main.config"), before);
}

TEST_F(CliPreviewTest, FrameIsSavedAsJpeg)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "DISPLAY is not set: the frame needs an X display (the test command starts Xvfb)";
    TProgramRun run = Cli({"frame", "p", "0.5", "shot.jpg"});
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_THAT(run.Output, HasSubstr("Frame at 0.5 s (audio frame 22050) saved as shot.jpg"));
    QImage shot;
    ASSERT_TRUE(shot.load(QString::fromStdString(Folder / "shot.jpg"), "JPEG"));
    EXPECT_EQ(shot.width(), 64);
    EXPECT_EQ(shot.height(), 48);
    const QColor middle = shot.pixelColor(32, 24);
    EXPECT_NEAR(middle.red(), 255, 8);
    EXPECT_NEAR(middle.green(), 128, 8);
    EXPECT_NEAR(middle.blue(), 0, 8);
}

// Exports onto a full disk (a small tmpfs, where the test can mount one as root) fail with
// the reason and leave the files that were there.
TEST_F(CliPreviewTest, ExportsOntoAFullDiskKeepTheOldFiles)
{
    const TTestMount disk = TTestMount::SmallDisk(Folder / "disk", 128);
    if (!disk.Mounted())
        GTEST_SKIP() << disk.Reason();
    const std::string oldSong(4096, 's');
    const std::string oldShot(4096, 'j');
    Folder.Write("disk/song.wav", oldSong);
    Folder.Write("disk/shot.jpg", oldShot);
    FillFileSystem(Folder / "disk");

    TProgramRun run = Cli({"wav", "p", "disk/song.wav"});
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_THAT(run.Output, HasSubstr("disk/song.wav\": No space left on device"));
    EXPECT_EQ(Folder.Read("disk/song.wav"), oldSong);

    if (std::getenv("DISPLAY")) {
        run = Cli({"frame", "p", "0.5", "disk/shot.jpg"});
        EXPECT_EQ(run.ExitCode, 1);
        EXPECT_THAT(run.Output, HasSubstr("disk/shot.jpg\": No space left on device"));
        EXPECT_EQ(Folder.Read("disk/shot.jpg"), oldShot);
    }
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(Folder / "disk"))
        names.push_back(entry.path().filename().string());
    EXPECT_THAT(names, testing::UnorderedElementsAre("song.wav", "shot.jpg", "filler"));
}

TEST_F(CliPreviewTest, BadArgumentsAndBrokenProjectsFail)
{
    EXPECT_EQ(Cli({"frame", "p", "soon", "x.jpg"}).ExitCode, 2);
    EXPECT_EQ(Cli({"wav", "p"}).ExitCode, 2);
    fs::remove(Folder / "p/debug_audio.so");
    TProgramRun run = Cli({"wav", "p", "song.wav"});
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_THAT(run.Output, HasSubstr("Could not LoadLibrary()"));
    EXPECT_FALSE(Folder.Exists("song.wav"));
}

// A crash or a hang of the testing libraries ends the command with a clear error and a
// non-zero exit within the (here shortened) time limit, and writes nothing.
TEST_F(CliPreviewTest, CrashesAndHangsOfTheLibrariesFailTheCommandWithTheReason)
{
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "DISPLAY is not set";
    fs::copy_file(FAKE_RUN_VISUALS_LIBRARY, Folder / "p/debug_visuals.so", fs::copy_options::overwrite_existing);
    struct TFaultCase {
        const char* Variable;
        const char* Value;
        std::vector<std::string> Arguments;
        const char* Expected;
    };
    for (const TFaultCase& fault : std::vector<TFaultCase> {
             {"FAKE_VISUALS_OPTIONS", "crash_draw=1", {"frame", "p", "0.5", "shot.jpg"}, "crashed with signal 11 (SIGSEGV"},
             {"FAKE_VISUALS_OPTIONS", "hang_draw=1", {"frame", "p", "0.5", "shot.jpg"}, "within 1.5 s, so it was ended"},
             {"FAKE_AUDIO_DIVIDE_AT_FRAME", "100", {"wav", "p", "song.wav"}, "crashed with signal 8 (SIGFPE"},
         }) {
        SCOPED_TRACE(fault.Value);
        setenv(fault.Variable, fault.Value, 1);
        setenv("INTROFORGER_COMMAND_TIMEOUT_MS", "1500", 1);
        const TProgramRun run = Cli(fault.Arguments);
        unsetenv(fault.Variable);
        unsetenv("INTROFORGER_COMMAND_TIMEOUT_MS");
        EXPECT_EQ(run.ExitCode, 1) << run.Output;
        EXPECT_THAT(run.Output, HasSubstr("IntroforgerCli " + fault.Arguments[0] + ": ERROR! Thread command failed. "));
        EXPECT_THAT(run.Output, HasSubstr(fault.Expected));
        EXPECT_FALSE(Folder.Exists(fault.Arguments.back()));
    }
}

} // namespace
