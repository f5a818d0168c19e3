/*
 * Plays the fixture project through fake audio and visuals libraries and checks what the engine
 * reports, then how it derives timing values from the song. Play starts a run thread with a
 * preview host; outcomes are read from Log, from the shader events in Errors and from the playback
 * states in States. Faults are planted through environment variables, which must be in place
 * before a host starts. The music tests build on the same setup but replace both configurations,
 * refresh the derived values and look at the files' text and write times. Time conversion and
 * compiler log parsing need only a bare engine.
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
    std::vector<std::string> Errors;
    std::vector<std::string> States;

    // The libraries are copied under the names the engine loads from the project folder. The
    // shader is written too, as Root.config refers to it and the fixture constructor leaves it
    // out.
    void SetUp() override
    {
        fs::copy_file(FAKE_AUDIO_LIBRARY, ProjectDir() + "debug_audio.so");
        fs::copy_file(FAKE_VISUALS_LIBRARY, ProjectDir() + "debug_visuals.so");
        Write("root.glsl", "void main() {}\n");
        Engine.SetCommandTimeoutMilliseconds(5000);
        Engine.SetOnShaderErrors([this](TEngine&, const std::string& AFile, const TShaderMessages& AMessages) {
            std::string text = AFile + ":";
            // Turns the structured messages into "line=text" entries, so that the tests can
            // compare plain strings.
            for (const auto& entry : ShaderMessageEntries(AMessages))
                text += " [" + entry + "]";
            Errors.push_back(text);
        });
        Engine.OnPlaybackStateChanged = [this](TEngine&, const std::string& A) { States.push_back(A); };
        Load();
    }

    // The engine is unloaded while the callbacks are still set, so the states of the unload reach
    // States before the callback is cleared.
    void TearDown() override
    {
        Engine.StopAndUnloadDLLs();
        // The engine outlives this class's members and raises events when destroyed.
        Engine.OnPlaybackStateChanged = nullptr;
        Engine.SetOnShaderErrors(nullptr);
        // Unset here as well as in the tests, because a failed ASSERT can leave a test before its
        // own unsetenv and the variable would stay for the whole process.
        unsetenv("FAKE_VISUALS_OPTIONS");
        unsetenv("FAKE_AUDIO_DIVIDE_AT_FRAME");
    }

    // Rendering runs beside the test, so its end is polled every 10 ms for about five seconds. A
    // failure here returns to the caller, which carries on.
    void WaitForRendering()
    {
        for (int i = 0; i < 500 && !Engine.GetAudioRendererHasEnded(); ++i)
            std::this_thread::sleep_for(10ms);
        ASSERT_TRUE(Engine.GetAudioRendererHasEnded());
    }
};

TEST_F(EnginePlaybackTest, PlayPauseAndUnloadDriveTheRunThread)
{
    EXPECT_EQ(Engine.GetCurrentAudioPosition(), -1);
    EXPECT_TRUE(Engine.Play(1000));
    EXPECT_THAT(Log, Contains("Success! Playback started without any warnings."));
    EXPECT_TRUE(Engine.GetRunThreadIsRunning());
    EXPECT_TRUE(Engine.GetRunning());
    // Playback has already moved on by the time of the query, so only a lower bound holds. While
    // paused, below, the position is exact.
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
    // Play, Stop and Play give the first three states; the single unload call gives "Paused",
    // "Stopped" and the empty one.
    EXPECT_THAT(States, ElementsAre("Playing", "Paused", "Playing", "Paused", "Stopped", ""));
}

TEST_F(EnginePlaybackTest, BufferHoldsTheDelayThenTheMusicAndIsReplacedWhenTooSmall)
{
    // Rewritten after Load, and the engine still follows it: the length below includes the new
    // delay.
    Write("Child.config", "PARENT_CONFIG=Root.config\ninclude $(PARENT_CONFIG)\nAUDIO_DELAY=1000\n");
    ASSERT_TRUE(Engine.StartAudioRendering());
    WaitForRendering();
    EXPECT_EQ(Engine.GetAudioBufferLengthSamples(), 45100);
    const auto* samples = reinterpret_cast<const int16_t*>(Engine.GetAudioBuffer());
    // Left and right samples alternate, so frame N starts at index 2 * N. The frames up to 999 are
    // the delay; buffer frame 1001 is music frame 1 with 1 on the left and -1 on the right. Frame
    // 1000 would prove nothing, as music frame 0 is zero like the silence. The last one, 45099, is
    // music frame 44099, which masks to 11331.
    EXPECT_EQ(samples[2 * 999], 0);
    EXPECT_EQ(samples[2 * 1001], 1);
    EXPECT_EQ(samples[2 * 1001 + 1], -1);
    EXPECT_EQ(samples[2 * 45099], 44099 & 0x7fff);

    Engine.SetKeepAudio(true);
    Engine.StopAndUnloadDLLs();
    // SetKeepAudio makes the buffer survive the unload, where the first test sees a null pointer.
    EXPECT_NE(Engine.GetAudioBuffer(), nullptr);
    Write("Child.config", "PARENT_CONFIG=Root.config\ninclude $(PARENT_CONFIG)\nAUDIO_DELAY=2000\n");
    EXPECT_TRUE(Engine.Play(0));
    // 2000 + 44100 frames no longer fit the kept 45100, so a longer buffer takes its place and the
    // old samples pointer must not be used any more.
    EXPECT_EQ(Engine.GetAudioBufferLengthSamples(), 46100);
    WaitForRendering();
    samples = reinterpret_cast<const int16_t*>(Engine.GetAudioBuffer());
    EXPECT_EQ(samples[2 * 2001], 1);
}

TEST_F(EnginePlaybackTest, CompileErrorsComeBackAsLinesAndReloadFollowsTheFile)
{
    Write("root.glsl", "error here\n");
    EXPECT_FALSE(Engine.Play(0));
    // The failure and the compiler's message arrive as one log entry, with a carriage return
    // between them.
    EXPECT_THAT(Log, Contains(StartsWith("DrawFrame failed! Error: CompileShader the shader did not compile\r"
                                         "0:1(1): error: fake compile error")));
    EXPECT_EQ(Errors.back(), "root.glsl: [1=0:1(1): error: fake compile error]");

    Engine.Stop();
    EXPECT_TRUE(Engine.CheckShaderChanged()) << "the loaded name is taken up by the first poll";
    // Emptied so that the exact match further down sees only what the reload logs.
    Log.clear();
    EXPECT_FALSE(Engine.CheckShaderChanged());
    Write("root.glsl", "void main() {}\n");
    EXPECT_TRUE(Engine.CheckShaderChanged());
    EXPECT_THAT(Log, ElementsAre("Success! Shader reloaded without any warnings."));
    EXPECT_EQ(Errors.back(), "root.glsl:");
    Write("root.glsl", "error again\n");
    // True means that a change was noticed and a reload tried; whether it compiled shows only in
    // the log and in Errors.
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
    // One planted fault. Every text in Expected must turn up in a failed command line of the log;
    // the hang needs two, as its message is checked in parts.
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
        // Ends the host that the round before brought back. Environment variables reach a child
        // process when it starts, so the option set below works only on a new host.
        Engine.StopAndUnloadDLLs();
        // Keeps the hang case short, and fixes the "1.5 s" of its expected message.
        Engine.SetCommandTimeoutMilliseconds(1500);
        Log.clear();
        setenv("FAKE_VISUALS_OPTIONS", fault.Option, 1);
        // The fault costs the run thread and the host, but reaches the caller only as a false
        // result.
        EXPECT_FALSE(Engine.Play(0));
        EXPECT_FALSE(Engine.GetRunThreadIsRunning());
        EXPECT_FALSE(Engine.GetPreviewHostRunning());
        for (const char* part : fault.Expected)
            EXPECT_THAT(Log, Contains(AllOf(StartsWith("ERROR! Thread command failed. "), HasSubstr(part))));
        // The run thread draws frames on its own while playing, so a fault can meet any of
        // the three commands of Play.
        EXPECT_THAT(Log, Contains(testing::AnyOf("Playing failed badly.", "SetTime failed badly.",
                                                 "DrawFrame failed badly.")));

        // Has to come before the poll, which starts a host again and would otherwise run into the
        // same fault.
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
    // The fault strikes while rendering, at frame 100, so it may or may not be seen by a command
    // of Play. That is why Play's result is not checked and the loop below waits for the host to
    // end.
    setenv("FAKE_AUDIO_DIVIDE_AT_FRAME", "100", 1);
    Engine.Play(0);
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
    // Reaching the last music frame shows that the second run rendered the whole second. There is
    // no delay in this configuration, so no offset is added.
    EXPECT_EQ(samples[2 * 44099], 44099 & 0x7fff);
}

TEST_F(EnginePlaybackTest, MissingVisualsLibraryCrashesTheRunThreadAtStartUp)
{
    fs::remove(ProjectDir() + "debug_visuals.so");
    // The visuals library is loaded by the run thread, so its absence is a failed command in the
    // log and a false result, not an exception.
    EXPECT_FALSE(Engine.Play(0));
    EXPECT_THAT(Log, Contains(AllOf(StartsWith("ERROR! Thread command failed. "),
                                    HasSubstr("Could not LoadLibrary() " + ProjectDir() + "debug_visuals.so"))));
    EXPECT_THAT(Log, Contains("Playing failed badly."));
    // The state is reported before the start succeeds and is not taken back.
    EXPECT_EQ(States.back(), "Playing");
}

TEST_F(EnginePlaybackTest, MissingAudioLibraryWithoutAutoRebuildRaisesAndStillReportsPlaying)
{
    fs::remove(ProjectDir() + "debug_audio.so");
    // Here the error does leave Play as an exception. AUTOREBUILD_DLLS=0 in the project file keeps
    // the engine from building the library first.
    EXPECT_THAT(ErrorMessageOf([&] { Engine.Play(0); }), StartsWith("Could not LoadLibrary() " + ProjectDir()));
    EXPECT_THAT(States, ElementsAre("Playing"));
}

TEST_F(EnginePlaybackTest, PreviewQueriesNeedARunThread)
{
    TCoreImage image;
    image.Width = 4;
    image.Height = 2;
    // Before Play there is no thread to ask, and every query has a fixed answer for that instead
    // of an error.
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
    // 1.9f is slightly less than 1.9, so cutting the exact product would give 18; the conversion
    // must give 19, and -19 for the negative time.
    EXPECT_EQ(engine.ConvertMusicalTimeToAudioPosition(1.9f), 19);
    EXPECT_EQ(engine.ConvertMusicalTimeToAudioPosition(-1.9f), -19);
    EXPECT_FLOAT_EQ(engine.ConvertAudioPositionToMusicalTime(25), 2.5f);
    engine.SetLoopStartMusicalTime(-1);
    engine.SetLoopEndMusicalTime(-1);
    // The start is limited to zero but the end is not, so an end of -1 becomes position -10 with a
    // divider of 10.
    EXPECT_EQ(engine.GetLoopStartMusicalTime(), 0);
    EXPECT_EQ(engine.GetLoopEndMusicalTime(), -1);
    EXPECT_EQ(engine.GetLoopEndAudioPosition(), -10);
    engine.SetLoopStartMusicalTime(2.5f);
    EXPECT_EQ(engine.GetLoopStartAudioPosition(), 25);
}

// A compiler log and the entries expected from it; an empty list means that the event comes with
// no messages.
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
        // Stays in place if the callback never runs, so the cases that expect no entries cannot
        // pass by accident.
        TStringLines received = {"<not raised>"};
        engine.SetOnShaderErrors(
            [&](TEngine&, const std::string&, const TShaderMessages& AMessages) { received = ShaderMessageEntries(AMessages); });
        engine.HighlightShaderErrors("s.glsl", c.Log);
        EXPECT_EQ(received, c.Entries) << c.Log;
    }
    // Each message says whether it is a warning, for the log and the editor alike.
    EXPECT_EQ(ShaderMessagesFromCompilerLog("0:3(1): warning: unused\n0:4(1): error: undeclared; a warning follows"),
              (TShaderMessages {{3, "0:3(1): warning: unused", true}, {4, "0:4(1): error: undeclared; a warning follows", false}}));
}

} // namespace

namespace {

// The music refresh on the fixture project with the fake audio library (44100 frames at
// 44100 per second, 123.5 BPM): the time base and the loop in the root configuration, the
// music file and the delay in the child, so that the derived values land in both.
class EngineMusicValuesTest : public EnginePlaybackTest {
protected:
    // Replaces both files completely, which also removes the values derived for an earlier case.
    // The divider starts at 1000.5, a value that only the custom time base may keep.
    void WriteMusicSettings(const std::string& ATimeBase, const std::string& ABeatsPerBar = "4")
    {
        Write("Root.config", "SHADER_FILE=root.glsl\nTIME_BASE=" + ATimeBase + "\nTIME_DIVIDER=1000.5\n"
                             "MUSIC_BEATS_PER_BAR=" + ABeatsPerBar + "\nLOOP_START=1\nLOOP_END=2\nLOOP_ENABLED=1\n");
        Write("Child.config", "PARENT_CONFIG=Root.config\ninclude $(PARENT_CONFIG)\nMUSIC_4KLANG_INC_FILE=4klang.inc\n"
                              "AUDIO_DELAY=1000\n");
    }

    // Both configurations dated into the past, so that any later write shows.
    fs::file_time_type AgeConfigurations()
    {
        // An hour back is far enough that any write during the test gives a different time. The
        // time is returned for comparing with equality.
        const fs::file_time_type past = fs::file_time_type::clock::now() - std::chrono::hours(1);
        fs::last_write_time(ProjectDir() + "Root.config", past);
        fs::last_write_time(ProjectDir() + "Child.config", past);
        return past;
    }
};

// The expected values are texts, since the number of decimals written to the file is part of the
// check.
struct TTimeBaseCase {
    std::string TimeBase;
    std::string Divider;
    std::string DividerInt;
};

TEST_F(EngineMusicValuesTest, DerivesTheDividerOfEveryTimeBaseAndTheAudioValuesNextToTheirSettings)
{
    // A beat lasts 44100 * 60 / 123.5 = 21425.101 samples, a bar of four beats 85700.405 and a
    // second 44100. Custom leaves the configured 1000.5 as it stands. The integer form drops the
    // fraction, so 1000.5 is written as 1000.
    for (const TTimeBaseCase& c : std::vector<TTimeBaseCase> {{"beats", "21425.101", "21425"},
                                                             {"bars", "85700.405", "85700"},
                                                             {"seconds", "44100.000", "44100"},
                                                             {"custom", "1000.5", "1000"}}) {
        WriteMusicSettings(c.TimeBase);
        const TEngine::TMusicValues values = Engine.RefreshMusicValues();
        ASSERT_TRUE(values.Song.Available) << c.TimeBase;
        EXPECT_EQ(values.Song.LengthSamples, 44100u);
        EXPECT_EQ(values.Song.BPM, 123.5f);
        EXPECT_EQ(values.NotDerivedReason, "");
        EXPECT_EQ(values.TimeDivider, c.Divider);
        // The line breaks on both sides make this a whole line, so neither a longer number nor
        // another variable can match.
        EXPECT_THAT(Read("Root.config"), HasSubstr("\nTIME_DIVIDER=" + c.Divider + "\n")) << c.TimeBase;
        EXPECT_THAT(Read("Root.config"), HasSubstr("\nTIME_DIVIDER_INT=" + c.DividerInt + "\n")) << c.TimeBase;
        // The derived audio values follow AUDIO_DELAY in the child, where that setting lives. The
        // production ends after delay and song, 1000 + 44100 = 45100, and the buffer gets the same
        // length.
        EXPECT_THAT(Read("Child.config"), testing::EndsWith("\nAUDIO_DELAY=1000\nPROD_END_TIME=45100\n"
                                                            "AUDIO_BUFFER_ALLOCATED_LENGTH=45100\n"
                                                            "AUDIO_SAMPLING_RATE=44100\n"));
        // The divider belongs to the root, beside TIME_BASE, and must not be copied into the
        // child, where it would override the root.
        EXPECT_THAT(Read("Child.config"), testing::Not(HasSubstr("TIME_DIVIDER")));
        EXPECT_FLOAT_EQ(Engine.GetTimeDivider(), std::stof(c.Divider));
        // The loop ends at 2 in musical time, so for beats this is 2 * 21425.101 cut to 42850. The
        // engine has therefore taken over the new divider and not only written it.
        EXPECT_EQ(Engine.GetLoopEndAudioPosition(), int32_t(2 * std::stof(c.Divider)));
        EXPECT_TRUE(Engine.GetLoopEnabled());
    }
}

TEST_F(EngineMusicValuesTest, ARefreshThatChangesNothingWritesNothing)
{
    WriteMusicSettings("beats");
    // The first refresh adds the derived values. The files are dated back after it, so only the
    // second refresh could show up as a write.
    Engine.RefreshMusicValues();
    const std::string root = Read("Root.config");
    const fs::file_time_type past = AgeConfigurations();
    Engine.RefreshMusicValues();
    EXPECT_EQ(fs::last_write_time(ProjectDir() + "Root.config"), past);
    EXPECT_EQ(fs::last_write_time(ProjectDir() + "Child.config"), past);

    // A changed time base rewrites only the configuration that holds it.
    Write("Root.config", root + "TIME_BASE=seconds\n");
    // The line just appended comes after TIME_BASE=beats and takes its place, which moves the
    // divider from 21425.101 to 44100.000. The files are dated again because that Write has itself
    // renewed the root's time. Delay, length and sampling rate do not depend on the time base, so
    // the child stays untouched.
    const fs::file_time_type again = AgeConfigurations();
    Engine.RefreshMusicValues();
    EXPECT_NE(fs::last_write_time(ProjectDir() + "Root.config"), again);
    EXPECT_EQ(fs::last_write_time(ProjectDir() + "Child.config"), again);
}

TEST_F(EngineMusicValuesTest, WithoutSongValuesOrWithABadSettingNothingIsWritten)
{
    WriteMusicSettings("beats");
    // Without the audio library there is no song to derive from. That is no exception: the result
    // says so in Available and gives the reason as text.
    fs::remove(ProjectDir() + "debug_audio.so");
    fs::file_time_type past = AgeConfigurations();
    const TEngine::TMusicValues values = Engine.RefreshMusicValues();
    EXPECT_FALSE(values.Song.Available);
    EXPECT_THAT(values.NotDerivedReason, HasSubstr("debug_audio.so gave no song values"));
    EXPECT_EQ(fs::last_write_time(ProjectDir() + "Root.config"), past);
    EXPECT_EQ(fs::last_write_time(ProjectDir() + "Child.config"), past);

    fs::copy_file(FAKE_AUDIO_LIBRARY, ProjectDir() + "debug_audio.so");
    for (const std::string beatsPerBar : {"", "four"}) {
        // The bars time base is the one that needs the beats per bar, so a value such as "four"
        // has to be converted and raises. The error must come before either file is written, which
        // the unchanged times confirm.
        WriteMusicSettings("bars", beatsPerBar);
        past = AgeConfigurations();
        EXPECT_EQ(ErrorMessageOf([&] { Engine.RefreshMusicValues(); }),
                  "\"" + beatsPerBar + "\" is an invalid floating point value");
        EXPECT_EQ(fs::last_write_time(ProjectDir() + "Root.config"), past);
        EXPECT_EQ(fs::last_write_time(ProjectDir() + "Child.config"), past);
    }
}

TEST_F(EngineMusicValuesTest, RebuildBringsThePreviewBackPausedOrPlayingWhereItWas)
{
    WriteMusicSettings("seconds");
    // A makefile whose recipes copy the fake libraries over the targets, $@ being the target's
    // name. Recipe lines must start with a tab.
    Write("BuildDLLs.script", std::string("debug_audio.so:\n\tcp ") + FAKE_AUDIO_LIBRARY + " $@\n\n" +
                                  "debug_visuals.so:\n\tcp " + FAKE_VISUALS_LIBRARY + " $@\n");
    std::vector<std::string> seen;
    // Notes at the moment of the callback which divider was derived and whether the run thread was
    // up.
    const auto afterRefresh = [&](const TEngine::TMusicValues& AValues) {
        seen.push_back(AValues.TimeDivider + (Engine.GetRunThreadIsRunning() ? " running" : " ended"));
    };

    // Nothing was playing: nothing is started.
    EXPECT_TRUE(Engine.RebuildDLLsAndResume(afterRefresh));
    EXPECT_FALSE(Engine.GetRunThreadIsRunning());

    // Paused at a set position: after the rebuild the thread runs again, still paused, and the
    // position is exactly the old one.
    ASSERT_TRUE(Engine.Play(0));
    Engine.Stop();
    Engine.SetAudioPosition(12345);
    EXPECT_TRUE(Engine.RebuildDLLsAndResume(afterRefresh));
    EXPECT_TRUE(Engine.GetRunThreadIsRunning());
    EXPECT_FALSE(Engine.GetRunning());
    EXPECT_EQ(Engine.GetCurrentAudioPosition(), 12345);

    // When it was playing, playback resumes from where it was and moves on, so the position is
    // only bounded from below.
    ASSERT_TRUE(Engine.Play(20000));
    EXPECT_TRUE(Engine.RebuildDLLsAndResume(afterRefresh));
    EXPECT_TRUE(Engine.GetRunning());
    EXPECT_GE(Engine.GetCurrentAudioPosition(), 20000);
    // One call per rebuild, each with the thread ended: the refresh falls between the end of the
    // old preview and the start of the new one, so the new one starts with the fresh values.
    EXPECT_THAT(seen, ElementsAre("44100.000 ended", "44100.000 ended", "44100.000 ended"));
    EXPECT_THAT(Read("Root.config"), HasSubstr("\nTIME_DIVIDER=44100.000\n"));
}

} // namespace
