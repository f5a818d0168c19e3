#include "Common/UStringHelpers.h"
#include "Common/UTextFiles.h"
#include "Support/TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;
using testing::HasSubstr;

namespace {

// A copy of the built template in a temporary folder, with automatic rebuilding of the
// testing libraries off (the release build needs none of them).
class TemplateReleaseTest : public testing::Test {
protected:
    TTempFolder Folder;
    std::string Project;

    TemplateReleaseTest()
        : Project(Folder / "p")
    {
        fs::copy(ProgramPath("Templates/4k_intro"), Project, fs::copy_options::recursive);
        std::string projectFile = Folder.Read("p/MyProject.introforger");
        const size_t at = projectFile.find("AUTOREBUILD_DLLS=1");
        if (at != std::string::npos)
            projectFile.replace(at, 18, "AUTOREBUILD_DLLS=0");
        Folder.Write("p/MyProject.introforger", projectFile);
    }

    TProgramRun Cli(const std::vector<std::string>& AArguments)
    {
        return RunProgram(ProgramPath("IntroforgerCli"), AArguments, Folder.Path());
    }

    // Builds the release and returns the build log.
    std::string BuildExe(const std::string& AOutputName)
    {
        const TProgramRun run = Cli({"exe", "p"});
        EXPECT_EQ(run.ExitCode, 0) << run.Output;
        EXPECT_TRUE(Folder.Exists("p/" + AOutputName)) << run.Output;
        return run.Output;
    }

    // Makes the child configuration active and minifies the root configuration's shader into it.
    void UseMinifiedConfig()
    {
        std::string projectFile = Folder.Read("p/MyProject.introforger");
        const size_t at = projectFile.find("ACTIVE_CONFIG=Main.config");
        ASSERT_NE(at, std::string::npos) << projectFile;
        projectFile.replace(at, 25, "ACTIVE_CONFIG=Minified.config");
        Folder.Write("p/MyProject.introforger", projectFile);
        const TProgramRun run = Cli({"minify", "p", "--yes"});
        ASSERT_EQ(run.ExitCode, 0) << run.Output;
        ASSERT_THAT(Folder.Read("p/Minified.config"), HasSubstr("SHADER_FILE=shader_minified.h")) << run.Output;
    }

    // The lzma path alone, for tests about building and running a compressed release: it
    // takes seconds where the template's "smallest" also searches IntroPack's model sets.
    void UseLzmaPacker() { ASSERT_EQ(Cli({"config", "p", "RELEASE_PACKER=lzma"}).ExitCode, 0); }

    // The compressed release plays the whole song and ends with status 0, or earlier on Escape.
    void ExpectCompressedReleasePlaysAndEndsOnEscape()
    {
        const auto started = std::chrono::steady_clock::now();
        TProgramRun run = RunProgram(Project + "/intro_compressed", {}, Project);
        EXPECT_EQ(run.ExitCode, 0) << run.Output;
        // The template's song lasts 16 seconds; the environment's early stop does not apply.
        EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::seconds(15));

        // Escape ends it early, also with status 0 (a shell header hands on the intro's
        // status). The key is pressed every second until the intro is gone, since its window
        // comes only after the song has been rendered.
        const auto escaped = std::chrono::steady_clock::now();
        run = RunProgram("/bin/sh",
                         {"-c", "./intro_compressed & intro=$!; while kill -0 $intro 2>/dev/null; do sleep 1; "
                                "xdotool key Escape; done; wait $intro"},
                         Project);
        EXPECT_EQ(run.ExitCode, 0) << run.Output;
        EXPECT_LT(std::chrono::steady_clock::now() - escaped, std::chrono::seconds(15));
    }

    uintmax_t FileSize(const std::string& AName) const { return fs::file_size(Project + "/" + AName); }
};

// The last line with text that the build script printed, before the script's end banner.
std::string LastScriptLine(const std::string& ALog)
{
    const TStringLines lines = SplitTextIntoLines(ALog);
    std::string last;
    for (const std::string& line : lines) {
        if (StartsWithText(line, "--^^ Run script from file: __temp_EXE_build_script.mk"))
            return last;
        if (!Trim(line).empty())
            last = Trim(line);
    }
    return "<no end banner>";
}

// "GNU ld" from the root configuration; "Crinkler" from the child configuration with the
// shader minified into a header, as the template releases.
TEST_F(TemplateReleaseTest, BothLinkerChoicesBuildAndTheLogEndsWithTheSize)
{
    const std::string plainLog = BuildExe("intro");
    EXPECT_EQ(LastScriptLine(plainLog), std::to_string(FileSize("intro"))) << plainLog;
    EXPECT_THAT(plainLog, testing::Not(HasSubstr("Crinkler")));

    UseMinifiedConfig();
    const std::string packedLog = BuildExe("intro_compressed");
    EXPECT_EQ(LastScriptLine(packedLog), std::to_string(FileSize("intro_compressed"))) << packedLog;
    EXPECT_THAT(packedLog, HasSubstr("Crinkler is Windows-only: intro_compressed is the program packed with lzma"));
    EXPECT_TRUE(StartsWithText(Folder.Read("p/intro_compressed"), "#!/bin/sh\n"));

    EXPECT_LT(FileSize("intro_compressed"), FileSize("intro"));
    // The whole compressed release of the template's Minified.config: music, shader, texts,
    // their renderer and the unpacking header, in 4 KiB.
    EXPECT_LE(FileSize("intro_compressed"), 4096u);
    std::printf("Release sizes: GNU ld %ju bytes, Crinkler (lzma) %ju bytes\n", FileSize("intro"),
                FileSize("intro_compressed"));
}

// With "Use texts" off the compressed release carries none of the texts' cost: it does not
// load FreeType, imports none of its functions, exports nothing, and is laid out behind
// three program headers.
TEST_F(TemplateReleaseTest, CompressedReleaseWithoutTextsLoadsOnlyWindowGlAndSound)
{
    ASSERT_EQ(Cli({"config", "p", "--config", "Main.config", "USE_TEXTS=0"}).ExitCode, 0);
    UseMinifiedConfig();
    BuildExe("intro_compressed");

    const TProgramRun dynamic = RunProgram("/usr/bin/readelf", {"-dW", "__release_program"}, Project);
    ASSERT_EQ(dynamic.ExitCode, 0) << dynamic.Output;
    std::vector<std::string> needed;
    for (const std::string& line : SplitTextIntoLines(dynamic.Output))
        if (line.find("(NEEDED)") != std::string::npos)
            needed.push_back(line.substr(line.find('[') + 1, line.find(']') - line.find('[') - 1));
    EXPECT_THAT(needed, testing::ElementsAre("libSDL2-2.0.so.0", "libGL.so.1", "libm.so.6"))
        << dynamic.Output;

    const TProgramRun symbols = RunProgram("/usr/bin/readelf", {"--dyn-syms", "-W", "__release_program"}, Project);
    ASSERT_EQ(symbols.ExitCode, 0) << symbols.Output;
    EXPECT_THAT(symbols.Output, HasSubstr("contains 1 entry")) << symbols.Output;

    const TProgramRun headers = RunProgram("/usr/bin/readelf", {"-lW", "__release_program"}, Project);
    ASSERT_EQ(headers.ExitCode, 0) << headers.Output;
    EXPECT_THAT(headers.Output, HasSubstr("There are 3 program headers")) << headers.Output;

    const std::string imports = Folder.Read("p/__release_imports.h");
    EXPECT_THAT(imports, testing::Not(HasSubstr("FT_"))) << imports;
    EXPECT_THAT(imports, HasSubstr("SDL_QueueAudio")) << imports;
}

TEST_F(TemplateReleaseTest, BrokenReleaseSourceFailsTheBuildAndKeepsThePreviousRelease)
{
    BuildExe("intro");
    Folder.Write("p/src/release.c", Folder.Read("p/src/release.c") + "\nthis is no C\n");
    const TProgramRun run = Cli({"exe", "p"});
    EXPECT_EQ(run.ExitCode, 1) << run.Output;
    EXPECT_THAT(run.Output, HasSubstr("IntroforgerCli exe: the build failed: *** Error: could not build"));
    EXPECT_TRUE(Folder.Exists("p/intro"));
}

// A row's alias is a symbol at the row in the table, for the release's own code.
TEST_F(TemplateReleaseTest, TimingAliasesBecomeSymbolsAtTheirRows)
{
    std::string timings = Folder.Read("p/timings_and_texts.inc");
    const std::string unnamed = "TIMING_TIME(4,0.00000,88200) TIMING_ALIAS('')";
    ASSERT_NE(timings.find(unnamed), std::string::npos);
    timings.replace(timings.find(unnamed), unnamed.size(), "TIMING_TIME(4,0.00000,88200) TIMING_ALIAS('who_row')");
    Folder.Write("p/timings_and_texts.inc", timings);
    BuildExe("intro");

    const TProgramRun symbols = RunProgram("/usr/bin/nm", {"intro"}, Project);
    ASSERT_EQ(symbols.ExitCode, 0) << symbols.Output;
    auto address = [&](const std::string& AName) {
        for (const std::string& line : SplitTextIntoLines(symbols.Output))
            if (line.size() > AName.size() && line.compare(line.size() - AName.size() - 1, std::string::npos, " " + AName) == 0)
                return std::stoull(line.substr(0, 16), nullptr, 16);
        return 0ull;
    };
    ASSERT_NE(address("visuals_timed_texts"), 0u) << symbols.Output;
    EXPECT_EQ(address("who_row"), address("visuals_timed_texts") + 16) << symbols.Output; // the second row
}

// CRINKLER_ORDERTRIES is also the number of lzma settings the lzma packer tries; the packed
// file unpacks to the program whatever was tried.
TEST_F(TemplateReleaseTest, PackerTriesAsManySettingsAsAskedAndKeepsTheSmallest)
{
    Folder.Write("p/program", Folder.Read("p/src/release.c") + Folder.Read("p/music/synth.c"));
    struct TCase {
        const char* Tries;
        const char* Says;
    };
    for (const TCase& c : {TCase {"1", "the smallest of 1 settings tried"}, TCase {"4", "the smallest of 4 settings tried"},
                           TCase {"1000", "the smallest of 75 settings tried"},
                           TCase {"many", "the smallest of 1 settings tried"}}) {
        const TProgramRun run = RunProgram("/bin/sh", {"src/pack.sh", "program", "program.lzma", c.Tries}, Project);
        EXPECT_EQ(run.ExitCode, 0) << run.Output;
        EXPECT_THAT(run.Output, HasSubstr(c.Says)) << c.Tries;
        const TProgramRun unpacked = RunProgram("/bin/sh", {"-c", "xz -dc program.lzma | cmp - program"}, Project);
        EXPECT_EQ(unpacked.ExitCode, 0) << c.Tries << unpacked.Output;
    }
}

TEST_F(TemplateReleaseTest, GnuMakeBuildsFromTheTemporaryScript)
{
    UseMinifiedConfig();
    UseLzmaPacker();
    BuildExe("intro_compressed");
    fs::remove(Project + "/intro_compressed");
    // A newer file from another configuration must not survive: make rebuilds every step.
    Folder.Write("p/__release_shader.glsl", "stale");

    const TProgramRun run =
        RunProgram("/bin/sh", {"-c", "make -f __temp_EXE_build_script.mk intro_compressed 2>&1"}, Project);
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    ASSERT_TRUE(Folder.Exists("p/intro_compressed")) << run.Output;
    const TStringLines lines = SplitTextIntoLines(run.Output);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), std::to_string(FileSize("intro_compressed"))) << run.Output;
    EXPECT_NE(Folder.Read("p/__release_shader.glsl"), "stale");
}

// The plain release runs for a second (no sound card needed: it keeps time with the clock),
// directly and through RunEXE.script; the compressed release, which has no early stop,
// plays the whole song and ends with status 0 at its end, or earlier on Escape.
TEST_F(TemplateReleaseTest, BothReleasesRunAndEndWithStatusZero)
{
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "no X display";
    setenv("INTROFORGER_RUN_SECONDS", "1", 1);
    BuildExe("intro");
    TProgramRun run = RunProgram(Project + "/intro", {}, Project);
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    run = Cli({"run", "p"});
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_THAT(run.Output, HasSubstr("/p/intro\"")) << run.Output;
    EXPECT_THAT(run.Output, HasSubstr("--^^ Run script from file: RunEXE.script")) << run.Output;

    UseMinifiedConfig();
    UseLzmaPacker();
    BuildExe("intro_compressed");
    ExpectCompressedReleasePlaysAndEndsOnEscape();
    unsetenv("INTROFORGER_RUN_SECONDS");
}

// RELEASE_PACKER "IntroPack": the release is one ELF program that unpacks itself in memory
// (no shell, no temporary file), with the size report beside it and its summary in the
// log; it plays the whole song and ends with status 0, or earlier on Escape.
TEST_F(TemplateReleaseTest, TheContextMixingReleaseRunsAndEndsWithStatusZero)
{
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "no X display";
    UseMinifiedConfig();
    ASSERT_EQ(Cli({"config", "p", "RELEASE_PACKER=IntroPack", "CRINKLER_ORDERTRIES=1"}).ExitCode, 0);
    const std::string log = BuildExe("intro_compressed");
    EXPECT_THAT(log, HasSubstr("packed with IntroPack (context mixing)"));
    EXPECT_THAT(log, HasSubstr("Size report for __release_program.trimmed"));
    EXPECT_THAT(log, HasSubstr("IntroMain"));
    EXPECT_EQ(LastScriptLine(log), std::to_string(FileSize("intro_compressed"))) << log;
    EXPECT_TRUE(StartsWithText(Folder.Read("p/intro_compressed"), "\x7F" "ELF"));
    ASSERT_TRUE(Folder.Exists("p/intro_compressed.report.html"));
    EXPECT_THAT(Folder.Read("p/intro_compressed.report.html"), HasSubstr(">IntroMain<"));
    // The command line repeats the summary after the build, with the report's place.
    EXPECT_THAT(log, HasSubstr("\nSize report: " + Project + "/intro_compressed.report.html\nSize report for"));
    std::printf("Release sizes: Crinkler (IntroPack, 1 model set) %ju bytes\n", FileSize("intro_compressed"));

    ExpectCompressedReleasePlaysAndEndsOnEscape();
}

// "smallest" (the template's choice) packs with both and keeps the smaller file; the size
// report shows IntroPack's packing either way. Anything else is refused.
TEST_F(TemplateReleaseTest, TheSmallestPackingIsKeptAndAnUnknownPackerFailsTheBuild)
{
    UseMinifiedConfig();
    ASSERT_EQ(Cli({"config", "p", "CRINKLER_ORDERTRIES=1"}).ExitCode, 0);
    const std::string log = BuildExe("intro_compressed");
    EXPECT_THAT(log, testing::ContainsRegex("IntroPack [0-9]+ bytes, lzma [0-9]+ bytes: (IntroPack|lzma) kept"));
    EXPECT_TRUE(Folder.Exists("p/intro_compressed.report.html"));
    EXPECT_FALSE(Folder.Exists("p/intro_compressed.intropack"));
    EXPECT_FALSE(Folder.Exists("p/intro_compressed.lzmapacked"));
    // The report is IntroPack's; when lzma's file is kept, it says so at its top.
    const bool lzmaKept = log.find("lzma kept") != std::string::npos;
    EXPECT_EQ(Folder.Read("p/intro_compressed.report.html").find("This report describes IntroPack's packing") !=
                  std::string::npos,
              lzmaKept);

    const std::string before = Folder.Read("p/intro_compressed");
    ASSERT_EQ(Cli({"config", "p", "RELEASE_PACKER=upx"}).ExitCode, 0);
    const TProgramRun run = Cli({"exe", "p"});
    EXPECT_NE(run.ExitCode, 0);
    EXPECT_THAT(run.Output, HasSubstr("RELEASE_PACKER must be IntroPack, lzma or smallest"));
    EXPECT_EQ(Folder.Read("p/intro_compressed"), before);
}

// "smallest" with an IntroPack that fails: the build goes on with lzma and says so, and no
// report of an earlier build stays beside the release.
TEST_F(TemplateReleaseTest, TheSmallestPackingFallsBackToLzmaWhenIntroPackFails)
{
    fs::copy_file(TEMPLATE_RELEASE_TRIMMED, Project + "/program.trimmed");
    Folder.Write("p/intro_compressed.report.html", "an old report");
    const TProgramRun run = RunProgram("/bin/sh", {"src/pack_release.sh", "program.trimmed", "intro_compressed",
                                                   "smallest", "1", "/bin/false"}, Project);
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_THAT(run.Output, HasSubstr("IntroPack failed (see above): packing with lzma alone."));
    EXPECT_THAT(run.Output, HasSubstr("packed with lzma behind a self-extracting shell header"));
    EXPECT_TRUE(StartsWithText(Folder.Read("p/intro_compressed"), "#!"));
    EXPECT_FALSE(Folder.Exists("p/intro_compressed.report.html"));
    EXPECT_FALSE(Folder.Exists("p/intro_compressed.intropack"));
}

// A shader that does not compile ends the release with status 2 instead of a black show.
TEST_F(TemplateReleaseTest, ReleaseWithABrokenShaderEndsWithStatusTwo)
{
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "no X display";
    Folder.Write("p/shader.glsl", "#version 130\nout vec4 d;void main(){d=vec4(undeclared);}\n");
    BuildExe("intro");
    setenv("INTROFORGER_RUN_SECONDS", "1", 1);
    const TProgramRun run = RunProgram(Project + "/intro", {}, Project);
    unsetenv("INTROFORGER_RUN_SECONDS");
    EXPECT_EQ(run.ExitCode, 2) << run.Output;
}

} // namespace
