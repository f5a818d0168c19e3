/*
 * Runs the engine's build, run and minify operations on a small project in a temporary folder,
 * with plain commands such as touch, cp and sh in the project's scripts. A test writes the scripts
 * and configurations, calls the engine and then checks the files made, the log lines and the start
 * and end events that the fixture collected. The library and executable builds go through a
 * generated temporary script that sets variables and includes the project's own script. Minifying
 * also changes the active configuration, when the shader comes from its parent or uniforms are
 * carried over.
 */
#include "EngineFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

using testing::ElementsAre;
using testing::HasSubstr;

namespace {

// Log lines without the banners' changing date, time and duration.
std::vector<std::string> WithoutBannerTimes(const std::vector<std::string>& ALog)
{
    // A line is cut at " Start: ", or failing that at " End: ", wherever the text stands in it;
    // other lines pass unchanged. So "---- Run script from file: a.mk Start: 10:00" becomes "----
    // Run script from file: a.mk".
    std::vector<std::string> lines;
    for (const auto& line : ALog) {
        auto at = line.find(" Start: ");
        if (at == std::string::npos)
            at = line.find(" End: ");
        lines.push_back(at == std::string::npos ? line : line.substr(0, at));
    }
    return lines;
}

class EngineBuildTest : public TEngineFixture, public testing::Test {
protected:
    void SetUp() override { Load(); }
};

TEST_F(EngineBuildTest, TemporaryLibraryScriptHasTheBuildVariablesAndIncludesTheProjectScript)
{
    // The second rule names its target through $@, so the log shows that it expands to the same
    // kind of command as the first.
    Write("BuildDLLs.script", "debug_audio.so:\n\ttouch debug_audio.so\n\ndebug_visuals.so:\n\ttouch $@\n");
    Engine.RebuildDLLs();
    const std::string dir = ProjectDir();
    // The header has one make line for each target. The include stands after the assignments, so
    // that the project's script can use the variables.
    EXPECT_EQ(Read("__temp_DLL_build_script.mk"),
              "# Introforger Studio temp make/build script \n"
              "# You should be able to build this with GNU Make like this:\n"
              "# >  make -f __temp_DLL_build_script.mk debug_audio.so\n"
              "# >  make -f __temp_DLL_build_script.mk debug_visuals.so\n"
              "PROGRAM_DIR=" + Folder / "program\n"
              "\n"
              "PROJECT_FILE=Demo.introforger\n"
              "\n"
              "PROJECT_DIR=" + dir + "\n"
              "\n"
              "CONFIG_FILE=Child.config\n"
              "\n"
              "\n"
              "include BuildDLLs.script\n");
    EXPECT_TRUE(Folder.Exists("project/debug_audio.so"));
    EXPECT_TRUE(Folder.Exists("project/debug_visuals.so"));
    EXPECT_THAT(Events, ElementsAre("start:Building DLLs...", "end:"));
    // touch prints nothing, so each command line is followed directly by the blank line that
    // closes its output.
    EXPECT_THAT(WithoutBannerTimes(Log),
                ElementsAre("---- Run script from file: __temp_DLL_build_script.mk",
                            "Set variable PROGRAM_DIR = " + Folder / "program",
                            "Set variable PROJECT_FILE = Demo.introforger", "Set variable PROJECT_DIR = " + dir,
                            "Set variable CONFIG_FILE = Child.config", "Include file BuildDLLs.script",
                            testing::StartsWith("> \"/usr/bin/touch\" debug_audio.so"), "",
                            testing::StartsWith("> \"/usr/bin/touch\" debug_visuals.so"), "",
                            "--^^ Run script from file: __temp_DLL_build_script.mk"));
}

TEST_F(EngineBuildTest, RebuildsTellWhetherTheBuildSucceeded)
{
    struct TCase {
        const char* Script;
        bool Succeeds;
    };
    // What counts is whether the library exists after the run, not the status of the commands: the
    // third script ends with a failing command and still succeeds. Errors in the script itself
    // make the build fail without raising from RebuildDLLs.
    for (const TCase& c : {TCase {"debug_audio.so:\n\ttouch $@\n", true},
                           TCase {"debug_audio.so:\n\tfalse\n", false}, // no file appears
                           TCase {"debug_audio.so:\n\ttouch $@\n\tfalse\n", true}, // the file decides
                           TCase {"not a script line\n", false},                       // script error
                           TCase {"include Missing.script\n", false}}) {
        Write("BuildDLLs.script", c.Script);
        Write("BuildEXE.script", c.Script);
        // An older library is in place before every build, so the false results show that it is
        // not taken for a new one.
        Write("debug_audio.so", "previous");
        EXPECT_EQ(Engine.RebuildDLLs(), c.Succeeds) << c.Script;
        EXPECT_EQ(Engine.LastBuildSucceeded(), c.Succeeds) << c.Script;
        // The audio library loaded afterwards is no library here: that raises, and the
        // build's own result stays readable.
        EXPECT_THROW(Engine.RebuildEXE(), std::exception) << c.Script;
        EXPECT_EQ(Engine.LastBuildSucceeded(), c.Succeeds) << c.Script;
    }
}

TEST_F(EngineBuildTest, ExecutableBuildLogsScriptErrorsAndStillEnds)
{
    // Afterwards the audio library is loaded again; with automatic rebuilding off a
    // missing one raises.
    EXPECT_THAT(ErrorMessageOf([&] { Engine.RebuildEXE(); }),
                testing::StartsWith("Could not LoadLibrary() " + ProjectDir() + "debug_audio.so"));
    EXPECT_THAT(Read("__temp_EXE_build_script.mk"),
                testing::StartsWith("# Introforger Studio temp make/build script \n"
                                    "# You should be able to build this with GNU Make like this:\n"
                                    "# >  make -f __temp_EXE_build_script.mk release.exe\n"
                                    "# (or whatever is the name for your final release.exe)\n"
                                    "PROGRAM_DIR="));
    EXPECT_THAT(Read("__temp_EXE_build_script.mk"), testing::EndsWith("\n\n\ninclude BuildEXE.script\n"));
    EXPECT_THAT(Log, testing::Contains(HasSubstr("Cannot include BuildEXE.script, file does not exist.")));
    // The end event arrives although the script could not be included, so whoever shows progress
    // is not left waiting.
    EXPECT_THAT(Events, ElementsAre("start:Building EXE...", "end:"));
}

TEST_F(EngineBuildTest, RunningNeedsTheExecutable)
{
    Write("RunEXE.script", "run:\n\techo running $(CONFIG_FILE)\n");
    EXPECT_FALSE(Engine.RunEXE());
    EXPECT_THAT(Log, ElementsAre("Error: EXE not found, cannot run. Maybe you should build it first?"));
    EXPECT_THAT(Events, ElementsAre("start:Running EXE...", "end:"));

    // The contents do not matter, since only the file's presence is needed; what runs is
    // RunEXE.script, which merely echoes.
    Write("intro", "binary");
    Log.clear();
    EXPECT_TRUE(Engine.RunEXE());
    EXPECT_THAT(Log, testing::Contains("running Child.config"));

    // With the executable there but its script gone, the call raises instead of returning false,
    // and the end event must still come last.
    std::filesystem::remove(ProjectDir() + "RunEXE.script");
    EXPECT_THAT(ErrorMessageOf([&] { Engine.RunEXE(); }), HasSubstr("RunEXE.script"));
    EXPECT_EQ(Events.back(), "end:");
}

TEST_F(EngineBuildTest, MinifyingAHeaderGoesThroughItsPlainText)
{
    // The script only copies, so the output shows exactly the text that the minifier is given.
    Write("MinifyShader.script", "$(DESTINATION_FILE): $(SOURCE_FILE)\n\tcp $< $@\n");
    // The upper-case extension is also taken as a header. Its string literals are unpacked: the
    // first gives "void main(){}" with its \n written as \r\n, and the second, a shader comment,
    // leaves nothing.
    Write("shader.H", "const char *s =\n \"void main(){}\\n\"\n \"// x\";\n");
    EXPECT_TRUE(Engine.MinifyShader("shader.H", "out.h", "Root.config"));
    EXPECT_EQ(Read("__temp_shader_for_minifying.glsl"), "void main(){}\r\n");
    EXPECT_EQ(Read("out.h"), "void main(){}\r\n");
    EXPECT_THAT(Log, testing::Contains(testing::EndsWith("cp\" __temp_shader_for_minifying.glsl out.h")));

    // A plain shader goes to the script directly, so its text arrives without any change of line
    // ends.
    Write("plain.glsl", "void main(){}");
    Log.clear();
    EXPECT_TRUE(Engine.MinifyShader("plain.glsl", "out2.h", "Root.config"));
    EXPECT_EQ(Read("out2.h"), "void main(){}");
    // Unlike the builds, minifying sends no start or end events.
    EXPECT_TRUE(Events.empty());
}

TEST_F(EngineBuildTest, RenamedUniformsAreCarriedIntoTheActiveConfiguration)
{
    // The quotes around time and the capital letter in Resolution differ from the names in the
    // header below, yet both must match. TEXTS_UNIFORM_NAME has no define there, so it is not
    // carried over.
    Write("Root.config", "SHADER_FILE=root.glsl\nTIME_UNIFORM_NAME='time'\nRESOLUTION_UNIFORM_NAME=Resolution\n"
                         "TEXTS_UNIFORM_NAME=kept\n");
    Write("Child.config", "PARENT_CONFIG=Root.config\ninclude $(PARENT_CONFIG)\nSHADER_FILE=root_minified.h\n");
    Write("root_minified.h", "# define VAR_TIME \"f\"\n# define VAR_resolution \"r\"\nconst char *s = \"x\";\n");
    Engine.RemapUniformsFromMinifiedShader("Root.config");
    // The old names come from Root.config, but the new ones are written to the active
    // Child.config, in quotes and after its existing lines.
    EXPECT_EQ(Read("Child.config"), "PARENT_CONFIG=Root.config\ninclude $(PARENT_CONFIG)\n"
                                    "SHADER_FILE=root_minified.h\nTIME_UNIFORM_NAME='f'\nRESOLUTION_UNIFORM_NAME='r'\n");

    // The active shader is now a .glsl file, which has no defines to read, so the call raises.
    Write("Child.config", "PARENT_CONFIG=Root.config\ninclude $(PARENT_CONFIG)\nSHADER_FILE=root.glsl\n");
    EXPECT_EQ(ErrorMessageOf([&] { Engine.RemapUniformsFromMinifiedShader("Root.config"); }),
              "RemapUniformsFromMinifiedShader: not a .h file!?");
}

TEST_F(EngineBuildTest, MinifyFromParentSwitchesTheShaderAndAsksBeforeOverwriting)
{
    Write("Root.config", "SHADER_FILE=shaders/main.glsl\nTIME_UNIFORM_NAME=time\n");
    Write("shaders/main.glsl", "uniform float time;\nvoid main(){}\n");
    // The script passes $@ as the first argument, so the define is written straight into the
    // target file.
    Write("minify.sh", "echo '# define VAR_time \"t\"' > \"$1\"\n");
    Write("MinifyShader.script", "$(DESTINATION_FILE): $(SOURCE_FILE)\n\tsh minify.sh $@\n");
    std::vector<std::string> asked;
    // The callback notes each question and refuses, so one test can tell whether it was asked and
    // what a refusal does.
    auto confirm = [&](const std::string& AMinified, const std::string& AParent) {
        asked.push_back(AMinified + " from " + AParent);
        return false;
    };
    // No minified file exists yet, so nothing is asked. The name is built from the parent's
    // shader: shaders/main.glsl loses its folder and becomes main_minified.h in the project
    // folder.
    EXPECT_TRUE(Engine.MinifyShaderFromParent(confirm));
    EXPECT_EQ(Read("main_minified.h"), "# define VAR_time \"t\"\n");
    EXPECT_EQ(Engine.GetShaderSourceFileName(), "main_minified.h");
    // The switch of shader also carries the uniform over: time in the parent becomes 't' in the
    // active configuration.
    EXPECT_EQ(Engine.GetEffectiveVariableValueInActiveConfig("TIME_UNIFORM_NAME"), "'t'");
    EXPECT_TRUE(asked.empty());

    // Now the minified file exists, so the callback is asked, and its refusal makes the call
    // return false.
    EXPECT_FALSE(Engine.MinifyShaderFromParent(confirm));
    EXPECT_THAT(asked, ElementsAre("main_minified.h from shaders/main.glsl"));

    // Root.config names no parent to take a shader from, so the result is false.
    Engine.SetActiveConfig("Root.config");
    EXPECT_FALSE(Engine.MinifyShaderFromParent(confirm));
}

} // namespace
