/*
 * Runs the IntroforgerCli program as a separate process on a small project in a temporary folder,
 * then checks its exit status, its printed text and the files it leaves. GoogleTest builds a new
 * fixture for each test, so a test starts from the files the constructor writes and sees no
 * changes made by another. Inside one test the commands share that folder and build on each other,
 * so their order matters: a build comes before a run, and a query after a change sees the changed
 * file.
 */
#include "Support/TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;
using testing::HasSubstr;

namespace {

// A project with a root and a child configuration and four scripts whose targets are
// plain files made with cp and touch.
class CliProjectTest : public testing::Test {
protected:
    // The expected messages join Path() directly to names such as "p/intro", so they rely on
    // Path() ending in a separator.
    TTempFolder Folder;

    CliProjectTest()
    {
        Folder.Write("p/Demo.introforger", "ACTIVE_CONFIG=Child.config\nAUTOREBUILD_DLLS=0\n");
        Folder.Write("p/Root.config", "SHADER_FILE=main.glsl\nRESOLUTION_X=1920\nOUTPUT_EXE_NAME=intro\n"
                                      "TIME_UNIFORM_NAME=time\nRESOLUTION_UNIFORM_NAME=resolution\n");
        // The include stands before RESOLUTION_X=640 because the last assignment wins in make
        // syntax; with the two lines swapped, the 1920 of the root would replace the 640.
        Folder.Write("p/Child.config", "PARENT_CONFIG=Root.config\ninclude $(PARENT_CONFIG)\nRESOLUTION_X=640\n");
        // The visuals "library" is a text file holding the resolution the build saw, which lets a
        // test tell which configuration reached the script. The audio one is empty.
        Folder.Write("p/BuildDLLs.script", "include $(CONFIG_FILE)\ndebug_audio.so:\n\ttouch $@\n\n"
                                           "debug_visuals.so:\n\tsh -c \"echo $(RESOLUTION_X) > $@\"\n");
        // The executable is a copy of the shader, so the run script, which prints it with cat,
        // shows shader source.
        Folder.Write("p/BuildEXE.script", "include $(CONFIG_FILE)\n$(OUTPUT_EXE_NAME): main.glsl\n\tcp $< $@\n");
        Folder.Write("p/RunEXE.script", "include $(CONFIG_FILE)\nrun:\n\tcat $(OUTPUT_EXE_NAME)\n");
        Folder.Write("p/MinifyShader.script",
                     "$(DESTINATION_FILE): $(SOURCE_FILE)\n"
                     "\t$(PROGRAM_DIR)/Tools/ShaderMinifier/shader_minifier -o $@ $<\n");
        Folder.Write("p/main.glsl", "#version 330\nuniform float time;\nuniform vec2 resolution;\nout vec4 color;\n"
                                    "void main(){ color = vec4(gl_FragCoord.xy / resolution, sin(time), 1.0); }\n");
    }

    // The temporary folder is the working folder of the command, which is why the tests can name
    // the project as plain "p".
    TProgramRun Cli(const std::vector<std::string>& AArguments)
    {
        return RunProgram(ProgramPath("IntroforgerCli"), AArguments, Folder.Path());
    }
};

TEST_F(CliProjectTest, ReadsAndWritesConfigurationValues)
{
    // A query prints the value, a tab and the file that supplies it: 640 comes from the child, the
    // shader name from the root. An unknown name gives an empty value and no file, and is not an
    // error.
    TProgramRun run = Cli({"config", "p/Demo.introforger", "RESOLUTION_X", "SHADER_FILE", "NOTHING"});
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_EQ(run.Output, "RESOLUTION_X=640\tChild.config\nSHADER_FILE=main.glsl\tRoot.config\nNOTHING=\t\n");

    // The assignments print nothing, and the query to their right already sees 800. RESOLUTION_X
    // is replaced on its own line, while SHADER_FILE, until now inherited, is appended to the
    // child.
    run = Cli({"config", "p", "RESOLUTION_X=800", "SHADER_FILE=other.glsl", "RESOLUTION_X"});
    EXPECT_EQ(run.Output, "RESOLUTION_X=800\tChild.config\n");
    EXPECT_EQ(Folder.Read("p/Child.config"),
              "PARENT_CONFIG=Root.config\ninclude $(PARENT_CONFIG)\nRESOLUTION_X=800\nSHADER_FILE=other.glsl\n");

    // Here the query stands to the left of the assignment, so it still reports 1920. In the root
    // an emptied value stays as "RESOLUTION_X=".
    run = Cli({"config", "p", "--config", "Root.config", "RESOLUTION_X", "RESOLUTION_X="});
    EXPECT_EQ(run.Output, "RESOLUTION_X=1920\tRoot.config\n");
    EXPECT_THAT(Folder.Read("p/Root.config"), HasSubstr("\nRESOLUTION_X=\n"));

    // In the child the same empty assignment takes the whole line out instead of leaving an empty
    // value.
    run = Cli({"config", "p", "RESOLUTION_X="});
    EXPECT_EQ(Folder.Read("p/Child.config"),
              "PARENT_CONFIG=Root.config\ninclude $(PARENT_CONFIG)\nSHADER_FILE=other.glsl\n");
}

TEST_F(CliProjectTest, ListsConfigurationsAsSortedRootPaths)
{
    // A third level shows that a path is spelled from the root down, with a backslash between the
    // levels, and that a parent is listed before its child.
    Folder.Write("p/a.config", "PARENT_CONFIG=Child.config\ninclude Child.config\n");
    TProgramRun run = Cli({"configs", "p/Demo.introforger"});
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_EQ(run.Output, "Root.config\nRoot.config\\Child.config\nRoot.config\\Child.config\\a.config\n");
}

TEST_F(CliProjectTest, BuildsRunsAndMinifiesThroughTheProjectScripts)
{
    // The 640 in the built file proves that the script was given the active child configuration
    // and not the root.
    TProgramRun run = Cli({"dlls", "p"});
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_EQ(Folder.Read("p/debug_visuals.so"), "640\n");

    // The command tries to read the music values from debug_audio.so; an empty file cannot be
    // loaded, which must remain a warning and not stop the build.
    run = Cli({"exe", "p"});
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_THAT(run.Output, HasSubstr("warning: Could not LoadLibrary()")) << "the libraries are empty files";
    EXPECT_TRUE(Folder.Exists("p/intro"));

    run = Cli({"run", "p"});
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_THAT(run.Output, HasSubstr("uniform float time;"));

    // Minifying writes the header and also changes the child configuration, which must now name
    // the new shader file and the shortened uniform.
    run = Cli({"minify", "p"});
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_THAT(Folder.Read("p/Child.config"), HasSubstr("SHADER_FILE=main_minified.h\n"));
    // MatchesRegex has to match the whole text, hence the wildcards around the one line of
    // interest.
    EXPECT_THAT(Folder.Read("p/Child.config"), testing::MatchesRegex("(.|\n)*TIME_UNIFORM_NAME='[a-z]'\n(.|\n)*"));
    EXPECT_THAT(Folder.Read("p/main_minified.h"), HasSubstr("# define VAR_time"));

    // The header of the first pass is still there, so a second pass refuses to replace it until
    // --yes is given.
    run = Cli({"minify", "p"});
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_THAT(run.Output, HasSubstr("Shader file main_minified.h exists."));
    EXPECT_EQ(Cli({"minify", "p", "--yes"}).ExitCode, 0);
}

// A failed rebuild puts the previous file back; the command must still fail, and say why
// after the log.
TEST_F(CliProjectTest, FailedRebuildsExitWithStatusOneThoughThePreviousFilesAreBack)
{
    // Good builds come first, as there must be previous files to put back.
    ASSERT_EQ(Cli({"dlls", "p"}).ExitCode, 0);
    ASSERT_EQ(Cli({"exe", "p"}).ExitCode, 0);
    Folder.Write("p/BuildDLLs.script", "debug_audio.so:\n\ttouch $@\n\ndebug_visuals.so:\n\tfalse\n");
    Folder.Write("p/BuildEXE.script", "include $(CONFIG_FILE)\n$(OUTPUT_EXE_NAME): main.glsl\n\tcp missing.glsl $@\n");

    for (const char* command : {"dlls", "exe"}) {
        TProgramRun run = Cli({command, "p"});
        EXPECT_EQ(run.ExitCode, 1) << run.Output;
        EXPECT_THAT(run.Output, HasSubstr(std::string("IntroforgerCli ") + command +
                                          ": the build failed: *** Error: could not build "))
            << run.Output;
    }
    // The new recipe writes nothing, so the 640 can only be the content of the earlier build.
    EXPECT_EQ(Folder.Read("p/debug_visuals.so"), "640\n");
    EXPECT_TRUE(Folder.Exists("p/intro"));
}

TEST_F(CliProjectTest, ZipPacksTheReleaseBesideTheProjectOrIntoTheNamedFile)
{
    // Nothing has been built yet, so the command must fail and leave no archive behind.
    TProgramRun run = Cli({"zip", "p"});
    EXPECT_EQ(run.ExitCode, 1) << run.Output;
    EXPECT_THAT(run.Output, HasSubstr("IntroforgerCli zip: The release executable \"" + Folder.Path() +
                                      "p/intro\" does not exist; build it first"));
    EXPECT_FALSE(Folder.Exists("p/intro.zip"));

    Folder.WriteProgram("p/intro", "echo intro");
    // This replaces the whole project file, so the active configuration has to be named again
    // beside the new info file.
    Folder.Write("p/Demo.introforger", "ACTIVE_CONFIG=Child.config\nPROJECT_INFO_FILE=info.txt\n");
    Folder.Write("p/info.txt", "info");
    run = Cli({"zip", "p"});
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_THAT(run.Output, HasSubstr("\n    intro ("));
    // The text file is packed under the name info.nfo; its 4 bytes are the word "info". A missing
    // screenshot gives a warning and the exit status stays 0.
    EXPECT_THAT(run.Output, HasSubstr("\n    info.nfo (4 bytes, from "));
    EXPECT_THAT(run.Output, HasSubstr("\n    Warning: No screenshot in the archive: "));
    EXPECT_THAT(run.Output, HasSubstr("\nZIP archive written: 2 files, "));
    // These four bytes are the signature that opens a ZIP local file header.
    EXPECT_EQ(Folder.Read("p/intro.zip").substr(0, 4), "PK\x03\x04");

    // A relative name is taken from the folder the command runs in.
    fs::create_directories(Folder / "out");
    run = Cli({"zip", "p", "out/party.zip"});
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_THAT(run.Output, HasSubstr("ZIP archive " + Folder.Path() + "out/party.zip:"));
    // Equal bytes show that the output name has no influence on the content of the archive.
    EXPECT_EQ(Folder.Read("out/party.zip"), Folder.Read("p/intro.zip"));

    EXPECT_EQ(Cli({"zip", "p", "a.zip", "b.zip"}).ExitCode, 2);
}

TEST_F(CliProjectTest, FailuresExitWithStatusOne)
{
    // The recipe succeeds without making its target, so the command has to notice the missing file
    // itself.
    Folder.Write("p/BuildDLLs.script", "debug_audio.so:\n\ttrue\n");
    struct TCase {
        std::vector<std::string> Arguments;
        int ExitCode;
        const char* Says;
    };
    // Status 1 stands for a command that failed and 2 for wrong arguments. The minify case is
    // expected to succeed; its empty text matches whatever is printed.
    for (const TCase& c : {TCase {{"dlls", "p"}, 1, "*** Error: could not build debug_audio.so ***"},
                           TCase {{"run", "p"}, 1, "Error: EXE not found, cannot run."},
                           TCase {{"configs", "nowhere/x.introforger"}, 1, "Project file"},
                           TCase {{"config", "p", "--config", "Gone.config", "X"}, 1, "Gone.config not found"},
                           TCase {{"minify", "p/Demo.introforger", "--yes"}, 0, ""},
                           TCase {{"config", "p"}, 2, "missing arguments"},
                           TCase {{"dlls", "p", "extra"}, 2, "too many arguments"},
                           TCase {{"new", "only-one"}, 2, "missing arguments"}}) {
        TProgramRun run = Cli(c.Arguments);
        EXPECT_EQ(run.ExitCode, c.ExitCode) << c.Arguments[0] << run.Output;
        EXPECT_THAT(run.Output, HasSubstr(c.Says)) << c.Arguments[0];
    }
    // The root configuration includes no other, so making it the active one leaves minify without
    // a parent.
    Folder.Write("p/Demo.introforger", "ACTIVE_CONFIG=Root.config\n");
    TProgramRun run = Cli({"minify", "p"});
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_THAT(run.Output, HasSubstr("has no parent configuration"));
}

TEST_F(CliProjectTest, NewProjectComesFromTheTemplate)
{
    // A private TMPDIR makes leftover scratch copies visible. It is set through env, so the test
    // process keeps its own environment.
    const std::string tmp = Folder / "tmp";
    fs::create_directories(tmp);
    TProgramRun run = RunProgram("/usr/bin/env", {"TMPDIR=" + tmp, ProgramPath("IntroforgerCli"), "new",
                                                  Folder / "projects", "My demo?"});
    EXPECT_EQ(run.ExitCode, 1) << run.Output;
    EXPECT_THAT(run.Output, HasSubstr("directory does not exist"));

    fs::create_directories(Folder / "projects");
    run = RunProgram("/usr/bin/env", {"TMPDIR=" + tmp, ProgramPath("IntroforgerCli"), "new", Folder / "projects",
                                      "My demo?"});
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    // The space and the question mark of "My demo?" both become underscores, and the project
    // folder carries the same suffix as the project file.
    const std::string project = Folder / "projects/My_demo_.introforger/My_demo_.introforger";
    EXPECT_THAT(run.Output, HasSubstr("New project: " + project));
    EXPECT_TRUE(fs::is_regular_file(project));
    EXPECT_TRUE(fs::is_empty(tmp)) << "the scratch copies are removed";
    run = Cli({"configs", project});
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_THAT(run.Output, HasSubstr("Main.config\\Minified.config\n"));
}

} // namespace
