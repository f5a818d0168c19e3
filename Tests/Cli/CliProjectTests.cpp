/*
 * Drives the IntroforgerCli program from outside, as a user at a shell would, and judges it by
 * exit status, output and the files on disk. The fixture writes a fresh two-level project for each
 * test, and Cli() runs one command in the folder above it. Within a test the commands act on the
 * same files, so later expectations depend on earlier steps. Besides the normal commands, the
 * tests cover broken configurations, refused values, a read-only mount and folder names with a
 * backslash; what they check there is mostly that a refused command leaves the old files as they
 * were.
 */
#include "Support/FileFaults.h"
#include "Support/TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;
using testing::HasSubstr;

namespace {

// Returns the lines that end in a newline, without it; text after the last newline is dropped. For
// "a\nb\n" the newlines are found at 1 and 3, which gives "a" and "b", while "a\nb" gives just "a"
// and an empty text gives no lines.
std::vector<std::string> SplitLines(const std::string& AText)
{
    std::vector<std::string> lines;
    size_t start = 0;
    // The end position is assigned in the condition and used again by the body and the step, so
    // the search for the next newline starts one past the last one found.
    for (size_t end; (end = AText.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(AText.substr(start, end - start));
    return lines;
}

// A project with a root and a child configuration and four scripts whose targets are
// plain files made with cp and touch.
class CliProjectTest : public testing::Test {
protected:
    // Expected messages are put together as Path() followed by "p/intro", without a slash between
    // them, so Path() must end in one.
    TTempFolder Folder;

    // The scripts use make syntax, where a recipe line has to begin with a tab and $@ and $< stand
    // for the target and its first prerequisite. Keep the \t when changing them.
    CliProjectTest()
    {
        Folder.Write("p/Demo.introforger", "ACTIVE_CONFIG=Child.config\nAUTOREBUILD_DLLS=0\n");
        Folder.Write("p/Root.config", "SHADER_FILE=main.glsl\nRESOLUTION_X=1920\nOUTPUT_EXE_NAME=intro\n"
                                      "TIME_UNIFORM_NAME=time\nRESOLUTION_UNIFORM_NAME=resolution\n");
        // The own value follows the include so that it overrides the inherited 1920. Several tests
        // also compare this file as exact text, so a change here has to be carried into their
        // expectations.
        Folder.Write("p/Child.config", "PARENT_CONFIG=Root.config\ninclude $(PARENT_CONFIG)\nRESOLUTION_X=640\n");
        // Writing the resolution into the target makes the configuration used by the build
        // readable afterwards.
        Folder.Write("p/BuildDLLs.script", "include $(CONFIG_FILE)\ndebug_audio.so:\n\ttouch $@\n\n"
                                           "debug_visuals.so:\n\tsh -c \"echo $(RESOLUTION_X) > $@\"\n");
        Folder.Write("p/BuildEXE.script", "include $(CONFIG_FILE)\n$(OUTPUT_EXE_NAME): main.glsl\n\tcp $< $@\n");
        // The built file is a copy of main.glsl, so running it through cat prints the shader.
        Folder.Write("p/RunEXE.script", "include $(CONFIG_FILE)\nrun:\n\tcat $(OUTPUT_EXE_NAME)\n");
        Folder.Write("p/MinifyShader.script",
                     "$(DESTINATION_FILE): $(SOURCE_FILE)\n"
                     "\t$(PROGRAM_DIR)/Tools/ShaderMinifier/shader_minifier -o $@ $<\n");
        Folder.Write("p/main.glsl", "#version 330\nuniform float time;\nuniform vec2 resolution;\nout vec4 color;\n"
                                    "void main(){ color = vec4(gl_FragCoord.xy / resolution, sin(time), 1.0); }\n");
    }

    // Relative arguments, such as "p" or "out/party.zip", are resolved from the temporary folder
    // because the command is started there.
    TProgramRun Cli(const std::vector<std::string>& AArguments)
    {
        return RunProgram(ProgramPath("IntroforgerCli"), AArguments, Folder.Path());
    }
};

TEST_F(CliProjectTest, ReadsAndWritesConfigurationValues)
{
    // Each answer names the file the value comes from, so inheritance can be seen: the child
    // overrides the resolution but takes the shader from the root. A name found in neither gives
    // empty fields and status 0.
    TProgramRun run = Cli({"config", "p/Demo.introforger", "RESOLUTION_X", "SHADER_FILE", "NOTHING"});
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_EQ(run.Output, "RESOLUTION_X=640\tChild.config\nSHADER_FILE=main.glsl\tRoot.config\nNOTHING=\t\n");

    // Arguments count from left to right: this query follows the assignment and sees 800. The
    // inherited SHADER_FILE gets a line of its own in the child, after the existing ones.
    run = Cli({"config", "p", "RESOLUTION_X=800", "SHADER_FILE=other.glsl", "RESOLUTION_X"});
    EXPECT_EQ(run.Output, "RESOLUTION_X=800\tChild.config\n");
    EXPECT_EQ(Folder.Read("p/Child.config"),
              "PARENT_CONFIG=Root.config\ninclude $(PARENT_CONFIG)\nRESOLUTION_X=800\nSHADER_FILE=other.glsl\n");

    // With --config the root is read and changed although the child is active. The query comes
    // first and gets the old 1920; the emptied value remains as a line in the root.
    run = Cli({"config", "p", "--config", "Root.config", "RESOLUTION_X", "RESOLUTION_X="});
    EXPECT_EQ(run.Output, "RESOLUTION_X=1920\tRoot.config\n");
    EXPECT_THAT(Folder.Read("p/Root.config"), HasSubstr("\nRESOLUTION_X=\n"));

    // In the child an empty value removes the line, unlike in the root.
    run = Cli({"config", "p", "RESOLUTION_X="});
    EXPECT_EQ(Folder.Read("p/Child.config"),
              "PARENT_CONFIG=Root.config\ninclude $(PARENT_CONFIG)\nSHADER_FILE=other.glsl\n");
}

TEST_F(CliProjectTest, ListsConfigurationsAsSortedRootPaths)
{
    // A grandchild of the root; its path has to show both ancestors, and the paths must come out
    // parent first.
    Folder.Write("p/a.config", "PARENT_CONFIG=Child.config\ninclude Child.config\n");
    TProgramRun run = Cli({"configs", "p/Demo.introforger"});
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_EQ(run.Output, "Root.config\nRoot.config\\Child.config\nRoot.config\\Child.config\\a.config\n");
}

// Broken configurations that nothing uses do not block the project: the good ones are
// listed, each broken one is marked with the reason and the file that names the missing one.
TEST_F(CliProjectTest, ListsTheGoodConfigurationsAndMarksTheBrokenOnes)
{
    // These two name each other as parent, so following either chain never reaches a root and
    // would not end without a check for the cycle.
    Folder.Write("p/A.config", "PARENT_CONFIG=B.config\ninclude B.config\n");
    Folder.Write("p/B.config", "PARENT_CONFIG=A.config\ninclude A.config\n");
    Folder.Write("p/Orphan.config", "PARENT_CONFIG=Missing.config\ninclude Missing.config\n");
    TProgramRun run = Cli({"configs", "p"});
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    const std::vector<std::string> lines = SplitLines(run.Output);
    // An ASSERT, as the five lines are indexed below: three broken configurations, then the root
    // and its child.
    ASSERT_EQ(lines.size(), 5u) << run.Output;
    EXPECT_THAT(lines[0], testing::StartsWith("A.config\t(broken: "));
    EXPECT_THAT(lines[1], testing::StartsWith("B.config\t(broken: "));
    EXPECT_EQ(lines[2], "Orphan.config\t(broken: Configuration Orphan.config: its parent configuration Missing.config, "
                        "named in Orphan.config, does not exist.)");
    EXPECT_EQ(lines[3], "Root.config");
    EXPECT_EQ(lines[4], "Root.config\\Child.config");
    // The active configuration does not depend on the broken ones, so a query must answer as
    // before.
    EXPECT_EQ(Cli({"config", "p", "RESOLUTION_X"}).Output, "RESOLUTION_X=640\tChild.config\n");
}

// Several values in one command are written together: one the file cannot hold refuses
// them all, and the file stays as it was.
TEST_F(CliProjectTest, SeveralValuesAreWrittenTogetherOrNotAtAll)
{
    const std::string before = Folder.Read("p/Child.config");
    // The C++ text "demo2\\" ends in one backslash, which in make syntax would join the next line
    // to the value. The good assignments on both sides of it must not be written either.
    TProgramRun run = Cli({"config", "p", "RESOLUTION_X=800", "OUTPUT_EXE_NAME=demo2\\", "CRINKLER_ORDERTRIES=3"});
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_THAT(run.Output, HasSubstr("The value of OUTPUT_EXE_NAME cannot hold a backslash at its end"));
    EXPECT_EQ(Folder.Read("p/Child.config"), before);
    // In make syntax a # begins a comment and a newline ends the value, so neither could be read
    // back as it was given.
    for (const char* value : {"OUTPUT_EXE_NAME=intro#2", "OUTPUT_EXE_NAME=two\nlines"}) {
        run = Cli({"config", "p", "RESOLUTION_X=800", value});
        EXPECT_EQ(run.ExitCode, 1) << value;
        EXPECT_THAT(run.Output, HasSubstr("OUTPUT_EXE_NAME")) << value;
        EXPECT_EQ(Folder.Read("p/Child.config"), before) << value;
    }
    EXPECT_EQ(Cli({"config", "p", "RESOLUTION_X=800", "CRINKLER_ORDERTRIES=3"}).ExitCode, 0);
    // RESOLUTION_X is on the last line of the child, so cutting the old text there and adding the
    // two new lines gives the whole expected file.
    EXPECT_EQ(Folder.Read("p/Child.config"), before.substr(0, before.find("RESOLUTION_X")) +
                                                 "RESOLUTION_X=800\nCRINKLER_ORDERTRIES=3\n");
}

// Queries work on a read-only project (where the test can mount one, as root); a change
// says why it could not be saved.
TEST_F(CliProjectTest, QueriesWorkOnAReadOnlyProject)
{
    // Mounting needs rights that an ordinary test run may not have, so the test is skipped with
    // the reason when it fails.
    const TTestMount mount = TTestMount::ReadOnly(Folder / "p");
    if (!mount.Mounted())
        GTEST_SKIP() << mount.Reason();
    TProgramRun run = Cli({"config", "p", "RESOLUTION_X"});
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_EQ(run.Output, "RESOLUTION_X=640\tChild.config\n");
    run = Cli({"configs", "p"});
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    // 640 is the value already in the child, so there is nothing to save and the read-only mount
    // is not touched.
    run = Cli({"config", "p", "RESOLUTION_X=640"});
    EXPECT_EQ(run.ExitCode, 0) << "an unchanged value writes nothing: " << run.Output;
    // A different value does need a write; the message must name the file and pass on the reason
    // given by the system.
    run = Cli({"config", "p", "RESOLUTION_X=800"});
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_THAT(run.Output, HasSubstr("Child.config\": Read-only file system"));
}

// A file that is plainly not a project file is refused with its name.
TEST_F(CliProjectTest, AFileThatIsNoProjectFileIsNamedInTheMessage)
{
    // The file lies in a folder of its own, so that naming the folder "e" can lead to no other
    // project file.
    Folder.Write("e/Empty.introforger", "");
    TProgramRun run = Cli({"configs", "e"});
    EXPECT_EQ(run.ExitCode, 1);
    // The / binds tighter than the +, so the folder is first joined to the path, with the closing
    // quote and the rest of the sentence carried along in the same string.
    EXPECT_THAT(run.Output, HasSubstr("The project file \"" + Folder / "e/Empty.introforger\" is empty."));
}

// On Linux a backslash is an ordinary character of a folder name, not a separator.
TEST_F(CliProjectTest, ABackslashInAFolderNameIsKept)
{
    // In C++ source "dir\\x" is the single folder name dir\x. Taken as a separator, the backslash
    // would lead to a folder "dir", which is checked below not to exist.
    fs::create_directories(Folder / "dir\\x");
    TProgramRun run = Cli({"new", "dir\\x", "Q"});
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_THAT(run.Output, HasSubstr("New project: " + Folder / "dir\\x/Q.introforger/Q.introforger"));
    EXPECT_TRUE(fs::is_regular_file(Folder / "dir\\x/Q.introforger/Q.introforger"));
    EXPECT_FALSE(fs::exists(Folder / "dir"));

    fs::create_directories(Folder / "a\\b");
    // Without the recursive option fs::copy takes the files directly inside the folder but not
    // subfolders, which is enough as the project is flat.
    fs::copy(Folder / "p", Folder / "a\\b/P");
    fs::rename(Folder / "a\\b/P/Demo.introforger", Folder / "a\\b/P/P.introforger");
    // The same rule for an existing project: the path is given with its backslash, the change is
    // saved and the query after it reads 720 back.
    run = Cli({"config", "a\\b/P/P.introforger", "RESOLUTION_X=720", "RESOLUTION_X"});
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_EQ(run.Output, "RESOLUTION_X=720\tChild.config\n");
    EXPECT_THAT(Folder.Read("a\\b/P/Child.config"), HasSubstr("RESOLUTION_X=720\n"));
}

TEST_F(CliProjectTest, BuildsRunsAndMinifiesThroughTheProjectScripts)
{
    // This build has to come first, since the next command looks for the audio library it leaves.
    TProgramRun run = Cli({"dlls", "p"});
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_EQ(Folder.Read("p/debug_visuals.so"), "640\n");

    // The touched audio file is empty and cannot be loaded, so no music values are derived; the
    // command warns, goes on and still exits with 0.
    run = Cli({"exe", "p"});
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_THAT(run.Output, HasSubstr("warning: Could not LoadLibrary()")) << "the libraries are empty files";
    EXPECT_TRUE(Folder.Exists("p/intro"));

    run = Cli({"run", "p"});
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_THAT(run.Output, HasSubstr("uniform float time;"));

    // This calls the real minifier through the project script, then checks both results: the
    // header, and the child configuration that now points to it.
    run = Cli({"minify", "p"});
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_THAT(Folder.Read("p/Child.config"), HasSubstr("SHADER_FILE=main_minified.h\n"));
    // The uniform must have been renamed to one quoted letter. Which letter is left open, as that
    // is the choice of the minifier.
    EXPECT_THAT(Folder.Read("p/Child.config"), testing::MatchesRegex("(.|\n)*TIME_UNIFORM_NAME='[a-z]'\n(.|\n)*"));
    EXPECT_THAT(Folder.Read("p/main_minified.h"), HasSubstr("# define VAR_time"));

    // The output exists since the first pass, so it is protected until --yes is given.
    run = Cli({"minify", "p"});
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_THAT(run.Output, HasSubstr("Shader file main_minified.h exists."));
    EXPECT_EQ(Cli({"minify", "p", "--yes"}).ExitCode, 0);
}

// A failed rebuild puts the previous file back; the command must still fail, and say why
// after the log.
TEST_F(CliProjectTest, FailedRebuildsExitWithStatusOneThoughThePreviousFilesAreBack)
{
    // ASSERT, because without a successful first build there would be nothing to restore and the
    // checks below would mean nothing.
    ASSERT_EQ(Cli({"dlls", "p"}).ExitCode, 0);
    ASSERT_EQ(Cli({"exe", "p"}).ExitCode, 0);
    // The audio rule still works and the visuals rule always fails, so one bad library is enough
    // to fail the command.
    Folder.Write("p/BuildDLLs.script", "debug_audio.so:\n\ttouch $@\n\ndebug_visuals.so:\n\tfalse\n");
    Folder.Write("p/BuildEXE.script", "include $(CONFIG_FILE)\n$(OUTPUT_EXE_NAME): main.glsl\n\tcp missing.glsl $@\n");

    for (const char* command : {"dlls", "exe"}) {
        TProgramRun run = Cli({command, "p"});
        EXPECT_EQ(run.ExitCode, 1) << run.Output;
        EXPECT_THAT(run.Output, HasSubstr(std::string("IntroforgerCli ") + command +
                                          ": the build failed: *** Error: could not build "))
            << run.Output;
    }
    // Still the 640 of the first build, as the failing recipe produces no content.
    EXPECT_EQ(Folder.Read("p/debug_visuals.so"), "640\n");
    EXPECT_TRUE(Folder.Exists("p/intro"));
}

TEST_F(CliProjectTest, ZipPacksTheReleaseBesideTheProjectOrIntoTheNamedFile)
{
    TProgramRun run = Cli({"zip", "p"});
    EXPECT_EQ(run.ExitCode, 1) << run.Output;
    EXPECT_THAT(run.Output, HasSubstr("IntroforgerCli zip: The release executable \"" + Folder.Path() +
                                      "p/intro\" does not exist; build it first"));
    EXPECT_FALSE(Folder.Exists("p/intro.zip"));

    // A small script takes the place of a built executable, so the test needs no exe command.
    Folder.WriteProgram("p/intro", "echo intro");
    Folder.Write("p/Demo.introforger", "ACTIVE_CONFIG=Child.config\nPROJECT_INFO_FILE=info.txt\n");
    Folder.Write("p/info.txt", "info");
    run = Cli({"zip", "p"});
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_THAT(run.Output, HasSubstr("\n    intro ("));
    // The archive entry is renamed from info.txt to info.nfo, and 4 is the length of "info". With
    // the executable that makes the 2 files counted below.
    EXPECT_THAT(run.Output, HasSubstr("\n    info.nfo (4 bytes, from "));
    EXPECT_THAT(run.Output, HasSubstr("\n    Warning: No screenshot in the archive: "));
    EXPECT_THAT(run.Output, HasSubstr("\nZIP archive written: 2 files, "));
    EXPECT_EQ(Folder.Read("p/intro.zip").substr(0, 4), "PK\x03\x04");

    // A relative name is taken from the folder the command runs in.
    fs::create_directories(Folder / "out");
    run = Cli({"zip", "p", "out/party.zip"});
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_THAT(run.Output, HasSubstr("ZIP archive " + Folder.Path() + "out/party.zip:"));
    // Both archives hold the same input, and the bytes must agree whatever the output file is
    // called.
    EXPECT_EQ(Folder.Read("out/party.zip"), Folder.Read("p/intro.zip"));

    EXPECT_EQ(Cli({"zip", "p", "a.zip", "b.zip"}).ExitCode, 2);
}

TEST_F(CliProjectTest, FailuresExitWithStatusOne)
{
    // The recipe reports success but creates nothing, so the command must look for the file and
    // not trust the exit status of the recipe.
    Folder.Write("p/BuildDLLs.script", "debug_audio.so:\n\ttrue\n");
    struct TCase {
        std::vector<std::string> Arguments;
        int ExitCode;
        const char* Says;
    };
    // The table mixes failures of the work (1), wrong arguments (2) and one minify call that must
    // succeed. The cases share the project, so what one changes is seen by those after it.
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
    // The root has no PARENT_CONFIG, so minify must refuse once it is the active configuration.
    Folder.Write("p/Demo.introforger", "ACTIVE_CONFIG=Root.config\n");
    TProgramRun run = Cli({"minify", "p"});
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_THAT(run.Output, HasSubstr("has no parent configuration"));
}

TEST_F(CliProjectTest, NewProjectComesFromTheTemplate)
{
    // Scratch files go to this folder of the test, where an empty listing at the end proves that
    // they were removed, also after the failed first attempt.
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
    // "My demo?" turns into My_demo_, as the space and the question mark are each replaced by an
    // underscore.
    const std::string project = Folder / "projects/My_demo_.introforger/My_demo_.introforger";
    EXPECT_THAT(run.Output, HasSubstr("New project: " + project));
    EXPECT_TRUE(fs::is_regular_file(project));
    EXPECT_TRUE(fs::is_empty(tmp)) << "the scratch copies are removed";
    // Listing the new project shows that it can be opened, here by its absolute path, and that its
    // configurations are linked to each other.
    run = Cli({"configs", project});
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_THAT(run.Output, HasSubstr("Main.config\\Minified.config\n"));
}

} // namespace
