// A new project made from the 4k_intro template, end to end with the real tools: cc and
// nasm build its testing libraries through BuildDLLs.script, Mesa compiles its shader, the
// project's own minifier script minifies it, and the audio library renders the song (on
// the clock: INTROFORGER_AUDIO_DEVICE=none, CI machines have no sound card).
// Needs an X display (DISPLAY, e.g. Xvfb); without one the tests skip themselves.

#include "Engine/UEngine.h"
#include "Runtime/URunThread.h"
#include "Timings/UTimingsAndTextsData.h"
#include "Support/TestSupport.h"

#include <QImage>
#include <QString>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <thread>

namespace fs = std::filesystem;
using testing::AllOf;
using testing::Contains;
using testing::HasSubstr;
using testing::StartsWith;

namespace {

constexpr int SAMPLE_RATE = 44100;

// Distinct colours among every 7th pixel: a blank or single-colour picture has one or two.
size_t ColourCount(const uint32_t* APixels, size_t ACount)
{
    std::set<uint32_t> colours;
    for (size_t i = 0; i < ACount; i += 7)
        colours.insert(APixels[i] & 0xFFFFFF);
    return colours.size();
}

// A project from the template in a temporary folder, its testing libraries built by the
// studio's machinery (IntroforgerCli dlls).
class TemplateProjectTest : public testing::Test {
protected:
    TTempFolder Folder;
    std::string ProjectDir; // with a trailing delimiter
    std::string ProjectFile;

    void SetUp() override
    {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || *display == '\0')
            GTEST_SKIP() << "DISPLAY is not set: the template's preview needs an X display (e.g. Xvfb :95)";
        setenv("INTROFORGER_AUDIO_DEVICE", "none", 1);
        setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
        // The new project's scratch copy goes to the temporary folder.
        fs::create_directories(Folder / "tmp");
        setenv("TMPDIR", (Folder / "tmp").c_str(), 1);

        TProgramRun run = Cli({"new", Folder.Path(), "Demo"});
        ASSERT_EQ(run.ExitCode, 0) << run.Output;
        ProjectDir = Folder / "Demo.introforger/";
        ProjectFile = ProjectDir + "Demo.introforger";
        ASSERT_TRUE(fs::is_regular_file(ProjectFile)) << run.Output;

        const auto started = std::chrono::steady_clock::now();
        run = Cli({"dlls", ProjectDir});
        const auto milliseconds =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
        ASSERT_EQ(run.ExitCode, 0) << run.Output;
        RecordProperty("TestingLibrariesBuildMilliseconds", std::to_string(milliseconds));
        std::cout << "Built the testing libraries in " << milliseconds << " ms\n";
    }

    void TearDown() override { unsetenv("TMPDIR"); }

    static TProgramRun Cli(const std::vector<std::string>& AArguments, const std::string& AWorkFolder = "")
    {
        return RunProgram(ProgramPath("IntroforgerCli"), AArguments, AWorkFolder);
    }

    // Saves the frame at ASeconds as a JPEG and returns its number of colours.
    size_t FrameColours(double ASeconds)
    {
        const std::string shot = Folder / "shot.jpg";
        fs::remove(shot);
        TProgramRun run = Cli({"frame", ProjectDir, std::to_string(ASeconds), shot});
        EXPECT_EQ(run.ExitCode, 0) << run.Output;
        QImage image;
        if (!image.load(QString::fromStdString(shot), "JPEG"))
            return 0;
        EXPECT_EQ(image.width(), 1280);
        EXPECT_EQ(image.height(), 720);
        image = image.convertToFormat(QImage::Format_RGB32);
        return ColourCount(reinterpret_cast<const uint32_t*>(image.constBits()),
                           static_cast<size_t>(image.width()) * static_cast<size_t>(image.height()));
    }
};

TEST_F(TemplateProjectTest, PreviewsRendersTheSongAndMinifiesIntoTheChildConfiguration)
{
    EXPECT_GT(FrameColours(2.5), 50u);

    // The song: 8 bars at 120 beats a minute, not silent.
    TProgramRun run = Cli({"wav", ProjectDir, Folder / "song.wav"});
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    const std::string wav = Folder.Read("song.wav");
    ASSERT_EQ(wav.size(), 44u + 16u * SAMPLE_RATE * 4u);
    int16_t loudest = 0;
    for (size_t offset = 44; offset + 2 <= wav.size(); offset += 2) {
        int16_t sample = 0;
        std::memcpy(&sample, wav.data() + offset, 2);
        loudest = std::max<int16_t>(loudest, static_cast<int16_t>(std::abs(sample)));
    }
    EXPECT_GT(loudest, 1000);

    // Minify from the parent in the child configuration, then build and preview the child.
    run = Cli({"config", ProjectDir, "--config", "Demo.introforger", "ACTIVE_CONFIG=Minified.config"});
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    run = Cli({"minify", ProjectDir});
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_THAT(run.Output, HasSubstr("shader_minifier"));
    const std::string child = Folder.Read("Demo.introforger/Minified.config");
    EXPECT_THAT(child, HasSubstr("SHADER_FILE=shader_minified.h"));
    EXPECT_THAT(Folder.Read("Demo.introforger/shader_minified.h"), HasSubstr("# define VAR_time "));
    for (const char* name : {"TIME_UNIFORM_NAME='", "RESOLUTION_UNIFORM_NAME='", "TEXTS_UNIFORM_NAME='"})
        EXPECT_THAT(child, HasSubstr(name));
    EXPECT_THAT(Folder.Read("Demo.introforger/Main.config"), HasSubstr("TIME_UNIFORM_NAME=time"));

    run = Cli({"dlls", ProjectDir});
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_THAT(run.Output, HasSubstr("Include file Minified.config"));
    EXPECT_THAT(run.Output, HasSubstr("-DTIME_UNIFORM_NAME='"));
    EXPECT_GT(FrameColours(2.5), 50u);
}

TEST_F(TemplateProjectTest, EnginePlaysSeeksAndReloadsTheShaderWithMesaErrorsPerLine)
{
    TEngine engine;
    std::vector<std::string> log;
    std::vector<std::string> errors;
    engine.SetProgramPath(std::string(INTROFORGER_PROGRAM_DIR) + "/");
    engine.SetOnAddProcessOutputLine([&](const std::string& ALine, int32_t) { log.push_back(ALine); });
    engine.SetOnShaderErrors([&](TEngine&, const std::string&, const TShaderMessages& AMessages) {
        errors = ShaderMessageEntries(AMessages);
    });
    ASSERT_TRUE(engine.LoadProject(ProjectFile));
    engine.SetVisualsWindowHandle(0);

    ASSERT_TRUE(engine.Play(0));
    engine.Stop();
    engine.SetAudioPosition(6 * SAMPLE_RATE);
    TCoreImage frame;
    frame.Width = 1280;
    frame.Height = 720;
    ASSERT_TRUE(engine.DrawOneFrameToBitmap(frame));
    ASSERT_EQ(frame.Pixels.size(), 1280u * 720u);
    EXPECT_GT(ColourCount(frame.Pixels.data(), frame.Pixels.size()), 50u);
    // Beat 12: the timed text of timings_and_texts.inc from beat 8, through the project's table.
    const auto* text = static_cast<const char*>(engine.GetTextPtr());
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "a 4k intro");

    EXPECT_TRUE(engine.CheckShaderChanged()) << "the loaded name is taken up by the first poll";
    std::string shader = Folder.Read("Demo.introforger/shader.glsl");
    const std::string good = "float bar = floor(time / 4.0);";
    const size_t at = shader.find(good);
    ASSERT_NE(at, std::string::npos);
    const int line = 1 + static_cast<int>(std::count(shader.begin(), shader.begin() + static_cast<long>(at), '\n'));

    shader.replace(at, good.size(), "float bar = floor(time / 3.0);");
    Folder.Write("Demo.introforger/shader.glsl", shader);
    log.clear();
    EXPECT_TRUE(engine.CheckShaderChanged());
    EXPECT_THAT(log, Contains("Success! Shader reloaded without any warnings."));
    EXPECT_TRUE(errors.empty());

    shader.replace(at, good.size(), "float bar = floor(time / 4.0) + nowhere;");
    Folder.Write("Demo.introforger/shader.glsl", shader);
    EXPECT_TRUE(engine.CheckShaderChanged());
    const std::string mesaPrefix = std::to_string(line) + "=0:" + std::to_string(line) + "(";
    EXPECT_THAT(errors, Contains(AllOf(StartsWith(mesaPrefix), HasSubstr("error:"))))
        << testing::PrintToString(errors);
    engine.StopAndUnloadDLLs();
}

// Faults planted in the template's library sources, as an author's everyday slip: a null
// write in DrawFrame after a few frames, abort() where the shader is compiled, a division
// fault in the audio renderer, an endless loop in DrawFrame. The preview host takes each
// down alone; the engine logs the crash text, and once the fault is gone and the
// libraries are rebuilt, Play works again.
TEST_F(TemplateProjectTest, PlantedFaultsInTheLibrariesNeverTakeTheStudioDown)
{
    TEngine engine;
    std::vector<std::string> log;
    engine.SetProgramPath(std::string(INTROFORGER_PROGRAM_DIR) + "/");
    engine.SetOnAddProcessOutputLine([&](const std::string& ALine, int32_t) { log.push_back(ALine); });
    engine.SetCommandTimeoutMilliseconds(10000);
    ASSERT_TRUE(engine.LoadProject(ProjectFile));
    engine.SetVisualsWindowHandle(0);

    struct TFaultCase {
        const char* File;
        const char* FunctionStart; // the fault goes right after it
        const char* Fault;
        const char* Expected;
    };
    const std::string visuals = Folder.Read("Demo.introforger/src/visuals_library.c");
    const std::string audio = Folder.Read("Demo.introforger/src/audio_library.c");
    for (const TFaultCase& fault : std::vector<TFaultCase> {
             {"src/visuals_library.c", "uint8_t DrawFrame(int32_t ATime)\n{\n",
              "    static int frames;\n    if (++frames > 3) { volatile int *volatile p = 0; *p = 1; }\n",
              "crashed with signal 11 (SIGSEGV"},
             {"src/visuals_library.c", "int32_t CompileShader(void)\n{\n", "    abort();\n",
              "crashed with signal 6 (SIGABRT"},
             {"src/audio_library.c", "static void *RenderSong(void *ATarget)\n{\n",
              "    { volatile int one = 1, zero = 0; volatile int x = one / zero; (void)x; }\n", "crashed with signal 8 (SIGFPE"},
             {"src/visuals_library.c", "uint8_t DrawFrame(int32_t ATime)\n{\n", "    for (volatile int spin = 1; spin;) {}\n",
              "Likely cause: shader or library code that does not return"},
         }) {
        SCOPED_TRACE(fault.Fault);
        const std::string original = std::string(fault.File) == "src/audio_library.c" ? audio : visuals;
        std::string planted = original;
        const size_t at = planted.find(fault.FunctionStart);
        ASSERT_NE(at, std::string::npos);
        planted.insert(at + std::strlen(fault.FunctionStart), fault.Fault);
        Folder.Write(std::string("Demo.introforger/") + fault.File, planted);
        ASSERT_TRUE(engine.RebuildDLLs());
        log.clear();
        engine.Play(0);
        // A fault met after Play returned ends the host a little later.
        for (int i = 0; i < 250 && engine.CheckPreviewHostAlive() && engine.GetPreviewHostRunning(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_FALSE(engine.GetPreviewHostRunning());
        EXPECT_THAT(log, Contains(AllOf(StartsWith("ERROR! Thread command failed. "), HasSubstr(fault.Expected))))
            << testing::PrintToString(log);
        Folder.Write(std::string("Demo.introforger/") + fault.File, original);
    }

    ASSERT_TRUE(engine.RebuildDLLs());
    log.clear();
    EXPECT_TRUE(engine.Play(0));
    EXPECT_THAT(log, Contains("Success! Playback started without any warnings."));
    engine.StopAndUnloadDLLs();
}

TEST_F(TemplateProjectTest, GnuMakeBuildsTheLibrariesFromTheTemporaryScript)
{
    if (!fs::exists("/usr/bin/make"))
        GTEST_SKIP() << "GNU Make is not installed";
    fs::remove(ProjectDir + "debug_visuals.so");
    TProgramRun run = RunProgram("/usr/bin/make", {"-f", "__temp_DLL_build_script.mk", "debug_visuals.so"}, ProjectDir);
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_THAT(run.Output, HasSubstr("\"-DTEXT_FONT_NAME=DejaVu Sans\""));
    EXPECT_TRUE(fs::is_regular_file(ProjectDir + "debug_visuals.so"));
    EXPECT_GT(FrameColours(1.0), 50u);
}

TEST_F(TemplateProjectTest, BuildLogNamesAProgramThatIsNotInstalled)
{
    // A PATH with everything but the assembler.
    fs::create_directories(Folder / "bin");
    for (const char* program : {"cc", "rm", "as", "ld"})
        fs::create_symlink(std::string("/usr/bin/") + program, Folder / ("bin/" + std::string(program)));
    fs::remove(ProjectDir + "debug_visuals.so");
    const std::string path = std::getenv("PATH");
    setenv("PATH", (Folder / "bin").c_str(), 1);
    TProgramRun run = Cli({"dlls", ProjectDir});
    setenv("PATH", path.c_str(), 1);
    EXPECT_NE(run.ExitCode, 0);
    EXPECT_THAT(run.Output, HasSubstr("nasm not found."));
}

// The libraries of the first build are put back after a failed rebuild; the command
// still fails.
TEST_F(TemplateProjectTest, BrokenLibrarySourceFailsTheRebuild)
{
    std::ofstream(ProjectDir + "src/visuals_library.c", std::ios::app) << "\nthis is no C\n";
    TProgramRun run = Cli({"dlls", ProjectDir});
    EXPECT_EQ(run.ExitCode, 1) << run.Output;
    EXPECT_THAT(run.Output, HasSubstr("src/visuals_library.c:"));
    EXPECT_THAT(run.Output, HasSubstr("IntroforgerCli dlls: the build failed: *** Error: could not build debug_visuals.so"));
    EXPECT_TRUE(fs::is_regular_file(ProjectDir + "debug_visuals.so"));
}

TEST(TemplateTimingsAndTextsTest, StudioReadsTheTemplatesFileAndWritesItBackUnchanged)
{
    const TStringLines lines = LoadLinesFromFile(ProgramPath("Templates/4k_intro/timings_and_texts.inc"));
    TTimingsAndTextsFileContents contents;
    contents.ParseStringsFromAsmLines(lines);
    contents.ParseTimingsFromAsmLines(lines);
    ASSERT_EQ(contents.GetTimingsAndTextsRecordsCount(), 7);
    EXPECT_FALSE(contents.GetTimingsAndTextsRecords(5).GenerateData);
    EXPECT_EQ(contents.GetTimingsAndTextsRecords(4).Text, "made on\r\nLinux");

    TStringLines rewritten = lines;
    bool wideCharWarning = false;
    contents.ReplaceTimingsAndTextsInAsmLines(rewritten, false, wideCharWarning, 22050.0f);
    EXPECT_EQ(rewritten, lines);
    // The two-line text is written as numbers, but it is plain ASCII: nothing to ask.
    EXPECT_FALSE(wideCharWarning);
}

} // namespace
