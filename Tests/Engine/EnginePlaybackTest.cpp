/*
 * Drives playback from Play to unload against fake audio and visuals libraries. SetUp puts the
 * libraries beside the project and loads it, Play starts the run thread and its preview host, and
 * the tests then read what happened from Log, Errors and States. Environment variables plant
 * faults in the libraries, so they have to be set before the host starts and removed before a
 * recovery is tried. Two groups at the end use a bare engine without a project, for the time
 * arithmetic and for reading compiler logs.
 */
#include "EngineFixture.h"

#include "Runtime/URunThread.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::StartsWith;

namespace {

// The fixture project with fake testing libraries copied into it: an audio library that
// renders one second (frame N holds N & 0x7fff left and its negation right) and plays
// along the clock, and a visuals library without OpenGL that fails to compile any shader
// containing "error".
class EnginePlaybackTest : public TEngineFixture, public testing::Test {
protected:
    // One text per shader event: the file name, a colon and a bracketed entry for each error. A
    // clean compile therefore reads "root.glsl:".
    std::vector<std::string> Errors;
    std::vector<std::string> States;

    // Root.config names root.glsl as SHADER_FILE, but the fixture constructor does not create it,
    // so it is written here.
    void SetUp() override
    {
        fs::copy_file(FAKE_AUDIO_LIBRARY, ProjectDir() + "debug_audio.so");
        fs::copy_file(FAKE_VISUALS_LIBRARY, ProjectDir() + "debug_visuals.so");
        Write("root.glsl", "void main() {}\n");
        Engine.SetCommandTimeoutMilliseconds(5000);
        Engine.SetOnShaderErrors([this](TEngine&, const std::string& AFile, const TStringLines& AErrors) {
            std::string text = AFile + ":";
            for (const auto& error : AErrors)
                text += " [" + error + "]";
            Errors.push_back(text);
        });
        Engine.OnPlaybackStateChanged = [this](TEngine&, const std::string& A) { States.push_back(A); };
        Load();
    }

    // Unloading comes first, while the callbacks can still reach Errors and States; only then are
    // they taken away.
    void TearDown() override
    {
        Engine.StopAndUnloadDLLs();
        // The engine outlives this class's members and raises events when destroyed.
        Engine.OnPlaybackStateChanged = nullptr;
        Engine.SetOnShaderErrors(nullptr);
        // The environment belongs to the whole process, so a test that failed halfway would
        // otherwise pass its fault on to the next one.
        unsetenv("FAKE_VISUALS_OPTIONS");
        unsetenv("FAKE_AUDIO_DIVIDE_AT_FRAME");
    }

    void WaitForRendering()
    {
        // Polls 500 times at 10 ms, so it gives up after about five seconds. The ASSERT ends only
        // this helper, and the calling test goes on with its next line.
        for (int i = 0; i < 500 && !Engine.GetAudioRendererHasEnded(); ++i)
            std::this_thread::sleep_for(10ms);
        ASSERT_TRUE(Engine.GetAudioRendererHasEnded());
    }
};

TEST_F(EnginePlaybackTest, PlayPauseAndUnloadDriveTheRunThread)
{
    // -1 stands for having no run thread, here before the first Play and again after the unload
    // below.
    EXPECT_EQ(Engine.GetCurrentAudioPosition(), -1);
    EXPECT_TRUE(Engine.Play(1000));
    EXPECT_THAT(Log, Contains("Success! Playback started without any warnings."));
    EXPECT_TRUE(Engine.GetRunThreadIsRunning());
    EXPECT_TRUE(Engine.GetRunning());
    // At least, not equal: the position moves on with the clock between Play and this query.
    EXPECT_GE(Engine.GetCurrentAudioPosition(), 1000);
    EXPECT_THAT(Errors, ElementsAre("root.glsl:", "root.glsl:"));

    Engine.Stop();
    Engine.SetAudioPosition(300);
    EXPECT_EQ(Engine.GetCurrentAudioPosition(), 300);
    EXPECT_TRUE(Engine.Play(500));
    EXPECT_GE(Engine.GetCurrentAudioPosition(), 500);
    EXPECT_EQ(Engine.GetMusicBPM(), 123.5f);
    EXPECT_EQ(Engine.GetMusicSampleRate(), 44100u);

    Engine.StopAndUnloadDLLs();
    EXPECT_FALSE(Engine.GetRunThreadIsRunning());
    EXPECT_EQ(Engine.GetCurrentAudioPosition(), -1);
    EXPECT_EQ(Engine.GetAudioBuffer(), nullptr);
    // The last three states all come from StopAndUnloadDLLs, which pauses, stops and finally
    // reports an empty state.
    EXPECT_THAT(States, ElementsAre("Playing", "Paused", "Playing", "Paused", "Stopped", ""));
}

TEST_F(EnginePlaybackTest, BufferHoldsTheDelayThenTheMusicAndIsReplacedWhenTooSmall)
{
    Write("Child.config", "PARENT_CONFIG=Root.config\ninclude $(PARENT_CONFIG)\nAUDIO_DELAY=1000\n");
    ASSERT_TRUE(Engine.StartAudioRendering());
    WaitForRendering();
    // 1000 frames of delay and 44100 of music make 45100.
    EXPECT_EQ(Engine.GetAudioBufferLengthSamples(), 45100);
    const auto* samples = reinterpret_cast<const int16_t*>(Engine.GetAudioBuffer());
    // The buffer holds interleaved 16-bit stereo, so frame N has its left sample at 2 * N and its
    // right one behind it. Frame 999 is the last silent one. Frame 1000 is music frame 0, which
    // holds zero as well, so the music is checked from frame 1001 on. Frame 45099 is music frame
    // 44099, and 44099 & 0x7fff gives 11331.
    EXPECT_EQ(samples[2 * 999], 0);
    EXPECT_EQ(samples[2 * 1001], 1);
    EXPECT_EQ(samples[2 * 1001 + 1], -1);
    EXPECT_EQ(samples[2 * 45099], 44099 & 0x7fff);

    // With audio kept, the buffer outlives the unload. The longer delay then needs 46100 frames,
    // more than the 45100 it holds, so Play has to replace it.
    Engine.SetKeepAudio(true);
    Engine.StopAndUnloadDLLs();
    EXPECT_NE(Engine.GetAudioBuffer(), nullptr);
    Write("Child.config", "PARENT_CONFIG=Root.config\ninclude $(PARENT_CONFIG)\nAUDIO_DELAY=2000\n");
    EXPECT_TRUE(Engine.Play(0));
    EXPECT_EQ(Engine.GetAudioBufferLengthSamples(), 46100);
    WaitForRendering();
    // The pointer is fetched again because the one from before belongs to the replaced buffer.
    samples = reinterpret_cast<const int16_t*>(Engine.GetAudioBuffer());
    EXPECT_EQ(samples[2 * 2001], 1);
}

TEST_F(EnginePlaybackTest, CompileErrorsComeBackAsLinesAndReloadFollowsTheFile)
{
    Write("root.glsl", "error here\n");
    EXPECT_FALSE(Engine.Play(0));
    EXPECT_THAT(Log, Contains(StartsWith("DrawFrame failed! Error: CompileShader the shader did not compile\r"
                                         "0:1(1): error: fake compile error")));
    EXPECT_EQ(Errors.back(), "root.glsl: [1=0:1(1): error: fake compile error]");

    Engine.Stop();
    EXPECT_TRUE(Engine.CheckShaderChanged()) << "the loaded name is taken up by the first poll";
    Log.clear();
    // With the name taken up and the file untouched, a poll finds nothing to do.
    EXPECT_FALSE(Engine.CheckShaderChanged());
    Write("root.glsl", "void main() {}\n");
    EXPECT_TRUE(Engine.CheckShaderChanged());
    EXPECT_THAT(Log, ElementsAre("Success! Shader reloaded without any warnings."));
    EXPECT_EQ(Errors.back(), "root.glsl:");
    Write("root.glsl", "error again\n");
    // The result tells that the shader changed, not that it compiled: this reload fails and still
    // returns true.
    EXPECT_TRUE(Engine.CheckShaderChanged());
    EXPECT_THAT(Log.back(), StartsWith("DrawFrame failed! Error: CompileShader"));
    EXPECT_EQ(Errors.back(), "root.glsl: [1=0:1(1): error: fake compile error]");
}

TEST_F(EnginePlaybackTest, WithoutRunThreadAnUnloadedNameCountsAsChangedOnEveryPoll)
{
    EXPECT_TRUE(Engine.CheckShaderChanged());
    EXPECT_TRUE(Engine.CheckShaderChanged());
    EXPECT_TRUE(Log.empty());
}

// Faults planted in the visuals library, which the preview host runs: an error thrown
// through the library, a null write, an abort() and an endless loop. Each is reported as
// the crash text at the engine's next command, the studio's process lives on, and saving
// the shader after the fault has gone starts a new host without Stop.
TEST_F(EnginePlaybackTest, FaultsOfTheVisualsLibraryAreReportedAndSavingTheShaderRecovers)
{
    // An option for the fake library and the pieces of text that the log must hold, each in a line
    // with the command failure prefix.
    struct TFaultCase {
        const char* Option;
        std::vector<const char*> Expected;
    };
    for (const TFaultCase& fault : std::vector<TFaultCase> {
             {"throw_draw=1", {"draw boom"}},
             {"crash_draw=1", {"EPreviewHostCrashed: the preview host crashed with signal 11 (SIGSEGV"}},
             {"abort_compile=1", {"EPreviewHostCrashed: the preview host crashed with signal 6 (SIGABRT"}},
             {"hang_draw=1", {"Command timeout! Thread is jammed? The preview host did not finish",
                              "within 1.5 s, so it was ended. Likely cause: shader or library code that does not return"}},
         }) {
        SCOPED_TRACE(fault.Option);
        // The round before left a host running. A running process does not see variables its
        // parent sets later, so the host must end here for the next Play to start one that has the
        // new option.
        Engine.StopAndUnloadDLLs();
        // Shortens the wait for the endless loop; the "1.5 s" in the expected text is this value.
        Engine.SetCommandTimeoutMilliseconds(1500);
        Log.clear();
        setenv("FAKE_VISUALS_OPTIONS", fault.Option, 1);
        EXPECT_FALSE(Engine.Play(0));
        EXPECT_FALSE(Engine.GetRunThreadIsRunning());
        EXPECT_FALSE(Engine.GetPreviewHostRunning());
        for (const char* part : fault.Expected)
            EXPECT_THAT(Log, Contains(AllOf(StartsWith("ERROR! Thread command failed. "), HasSubstr(part))));
        // The run thread draws frames on its own while playing, so a fault can meet any of
        // the three commands of Play.
        EXPECT_THAT(Log, Contains(testing::AnyOf("Playing failed badly.", "SetTime failed badly.",
                                                 "DrawFrame failed badly.")));

        // The fault has to be gone before the shader is saved, because the poll below starts the
        // new host.
        unsetenv("FAKE_VISUALS_OPTIONS");
        Log.clear();
        Write("root.glsl", "void main() { }\n");
        EXPECT_TRUE(Engine.CheckShaderChanged());
        EXPECT_THAT(Log, Contains("Success! Playback started without any warnings."));
        EXPECT_TRUE(Engine.GetRunThreadIsRunning());
        EXPECT_TRUE(Engine.GetRunning());
    }
}

TEST_F(EnginePlaybackTest, DivisionFaultOfTheAudioRendererIsReportedAndTheNextPlayWorks)
{
    // Play's result is left unchecked, since the renderer can reach frame 100 before or after Play
    // returns.
    setenv("FAKE_AUDIO_DIVIDE_AT_FRAME", "100", 1);
    Engine.Play(0);
    // Waits up to about five seconds for the host to end, asking after it on each turn.
    for (int i = 0; i < 500 && Engine.GetPreviewHostRunning() && Engine.CheckPreviewHostAlive(); ++i)
        std::this_thread::sleep_for(10ms);
    unsetenv("FAKE_AUDIO_DIVIDE_AT_FRAME");
    EXPECT_THAT(Log, Contains(AllOf(StartsWith("ERROR! Thread command failed. EPreviewHostCrashed: the preview host "
                                               "crashed with signal 8 (SIGFPE"))));
    EXPECT_FALSE(Engine.GetRunThreadIsRunning());

    Log.clear();
    EXPECT_TRUE(Engine.Play(0));
    EXPECT_THAT(Log, Contains("Success! Playback started without any warnings."));
    WaitForRendering();
    const auto* samples = reinterpret_cast<const int16_t*>(Engine.GetAudioBuffer());
    // The last frame of the second is there, so the new host rendered to the end. No delay is
    // configured here, so buffer frame and music frame are the same.
    EXPECT_EQ(samples[2 * 44099], 44099 & 0x7fff);
}

TEST_F(EnginePlaybackTest, MissingVisualsLibraryCrashesTheRunThreadAtStartUp)
{
    fs::remove(ProjectDir() + "debug_visuals.so");
    // A missing visuals library fails inside the run thread: Play returns false and the reason
    // lands in the log. A missing audio library raises to the caller instead, as the next test
    // shows.
    EXPECT_FALSE(Engine.Play(0));
    EXPECT_THAT(Log, Contains(AllOf(StartsWith("ERROR! Thread command failed. "),
                                    HasSubstr("Could not LoadLibrary() " + ProjectDir() + "debug_visuals.so"))));
    EXPECT_THAT(Log, Contains("Playing failed badly."));
    EXPECT_EQ(States.back(), "Playing");
}

TEST_F(EnginePlaybackTest, MissingAudioLibraryWithoutAutoRebuildRaisesAndStillReportsPlaying)
{
    fs::remove(ProjectDir() + "debug_audio.so");
    // The fixture project sets AUTOREBUILD_DLLS=0, so no build is tried for the missing file.
    EXPECT_THAT(ErrorMessageOf([&] { Engine.Play(0); }), StartsWith("Could not LoadLibrary() " + ProjectDir()));
    EXPECT_THAT(States, ElementsAre("Playing"));
}

TEST_F(EnginePlaybackTest, PreviewQueriesNeedARunThread)
{
    TCoreImage image;
    image.Width = 4;
    image.Height = 2;
    // Without a run thread each query answers with its own empty value: false, an empty text, a
    // null pointer or -1.
    EXPECT_FALSE(Engine.DrawOneFrameToBitmap(image));
    EXPECT_EQ(Engine.GetGLInfo(), "");
    EXPECT_EQ(Engine.GetTextPtr(), nullptr);
    EXPECT_EQ(Engine.GetAverageFrameTimeMs(), -1);
    ASSERT_TRUE(Engine.Play(0));
    EXPECT_NE(Engine.GetTextPtr(), nullptr);
    EXPECT_NE(Engine.GetTextsBitmapInfo(), nullptr);
}

TEST(EngineTimeTest, LoopTimesAndConversions)
{
    TEngine engine;
    engine.SetTimeDivider(10);
    // As a float 1.9 lies slightly below 1.9, and the result must still be 19 and not 18, with the
    // same size for negative times.
    EXPECT_EQ(engine.ConvertMusicalTimeToAudioPosition(1.9f), 19);
    EXPECT_EQ(engine.ConvertMusicalTimeToAudioPosition(-1.9f), -19);
    EXPECT_FLOAT_EQ(engine.ConvertAudioPositionToMusicalTime(25), 2.5f);
    engine.SetLoopStartMusicalTime(-1);
    engine.SetLoopEndMusicalTime(-1);
    // A negative loop start is raised to 0, while a negative end is kept and converts to -1 * 10 =
    // -10.
    EXPECT_EQ(engine.GetLoopStartMusicalTime(), 0);
    EXPECT_EQ(engine.GetLoopEndMusicalTime(), -1);
    EXPECT_EQ(engine.GetLoopEndAudioPosition(), -10);
    engine.SetLoopStartMusicalTime(2.5f);
    EXPECT_EQ(engine.GetLoopStartAudioPosition(), 25);
}

struct TLogCase {
    const char* Log;
    std::vector<std::string> Entries;
};

TEST(ShaderErrorMappingTest, TakesTheLineFromEveryCompilerLayout)
{
    for (const TLogCase& c : std::vector<TLogCase> {
             {"0(7) : error C1008: undefined variable", {"7=0(7) : error C1008: undefined variable"}},
             {"0(7)", {"7=?"}},
             {"(7) : error", {}},
             {"0(12345) : error", {}},
             {"0(x) : error", {}},
             {"0:12(3): error: `foo' undeclared", {"12=0:12(3): error: `foo' undeclared"}},
             {"0:6(26): warning: unused\r\n0:6(30): error: later wins",
              {"6=0:6(30): error: later wins"}},
             {"ERROR: 0:9: 'x' : undeclared identifier\nWARNING: 0:10: 'y' : unused",
              {"10=WARNING: 0:10: 'y' : unused", "9=ERROR: 0:9: 'x' : undeclared identifier"}},
             {"error: fragment shader lacks `main'", {}},
             {"0:0(1): error: line zero", {}},
             {"", {}},
         }) {
        TEngine engine;
        // The marker tells an event that was never raised from one raised with an empty list.
        TStringLines received = {"<not raised>"};
        engine.SetOnShaderErrors([&](TEngine&, const std::string&, const TStringLines& AErrors) { received = AErrors; });
        engine.HighlightShaderErrors("s.glsl", c.Log);
        EXPECT_EQ(received, c.Entries) << c.Log;
    }
}

} // namespace
