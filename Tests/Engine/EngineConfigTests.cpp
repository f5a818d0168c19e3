/*
 * Checks how the engine reads, writes and lists configuration files that inherit from each other
 * by naming a parent and including it. The fixture's project has the chain Root.config,
 * Child.config and Grandchild.config, with Child.config active after loading. Reading follows the
 * includes, so a later assignment overrides an earlier one, while writing touches the text of one
 * file and has to keep its other lines. Tests rewrite the files between calls and expect the
 * engine to see the new text without loading the project again.
 */
#include "EngineFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

using testing::ElementsAre;

namespace {

class EngineConfigTest : public TEngineFixture, public testing::Test {
protected:
    void SetUp() override { Load(); }
};

// Expected answers for one variable in the active configuration: the value in force and its file,
// then the value it would have without its last assignment and the file of that one. Empty texts
// mean that there is none.
struct TReadCase {
    const char* Name;
    const char* Effective;
    const char* FoundIn;
    const char* Inherited;
    const char* InheritedFrom;
};

TEST_F(EngineConfigTest, ReadsEffectiveAndInheritedValuesThroughTheChain)
{
    // LOOP_START is assigned twice in Child.config, first 4 and then 8, so the inherited value can
    // come from the same file. RESOLUTION_Y is not set there, and both answers are Root.config's
    // 1080. The lower-case row shows that names are case-sensitive.
    for (const TReadCase& c : {TReadCase {"RESOLUTION_X", "1280", "Child.config", "1920", "Root.config"},
                               TReadCase {"RESOLUTION_Y", "1080", "Root.config", "1080", "Root.config"},
                               TReadCase {"LOOP_START", "8", "Child.config", "4", "Child.config"},
                               TReadCase {"resolution_x", "", "", "", ""},
                               TReadCase {"MISSING", "", "", "", ""},
                               TReadCase {"PARENT_CONFIG", "Root.config", "Child.config", "", ""}}) {
        std::string value;
        std::string foundIn;
        Engine.GetEffectiveVariableValueInActiveConfigEx(c.Name, value, foundIn);
        EXPECT_EQ(value, c.Effective) << c.Name;
        EXPECT_EQ(foundIn, c.FoundIn) << c.Name;
        std::string inherited;
        std::string inheritedFrom;
        Engine.GetConfigVariableInheritedValueAndConfig(c.Name, inherited, inheritedFrom);
        EXPECT_EQ(inherited, c.Inherited) << c.Name;
        EXPECT_EQ(inheritedFrom, c.InheritedFrom) << c.Name;
        // The inherited text is tested for its first character, so an empty text means that no
        // inherited value is expected.
        EXPECT_EQ(Engine.ConfigVariableHasInheritedValue(c.Name), *c.Inherited != 0) << c.Name;
    }
    std::string value;
    std::string foundIn;
    // Grandchild.config does not set RESOLUTION_X, so the nearest file above it that does,
    // Child.config, is reported.
    Engine.GetEffectiveVariableValueInConfigEx("Grandchild.config", "RESOLUTION_X", value, foundIn);
    EXPECT_EQ(value + "@" + foundIn, "1280@Child.config");
    EXPECT_EQ(Engine.GetEffectiveVariableValueInConfig("Grandchild.config", "RESOLUTION_Y"), "720");
    // The build scripts define PROJECT_DIR, but reading a configuration on its own does not.
    EXPECT_EQ(Engine.GetEffectiveVariableValueInConfig("Grandchild.config", "PROJECT_DIR"), "");
}

TEST_F(EngineConfigTest, OwnValueBeforeAnyIncludeIsReadWithoutIncludes)
{
    EXPECT_EQ(Engine.GetVariableValueInConfig_NO_INCLUDE("Child.config", "PARENT_CONFIG"), "Root.config");
    // Child.config overrides the included RESOLUTION_X, so its own assignment stands after the
    // include and is not found. Root.config's value is found in the next check.
    EXPECT_EQ(Engine.GetVariableValueInConfig_NO_INCLUDE("Child.config", "RESOLUTION_X"), "");
    EXPECT_EQ(Engine.GetVariableValueInConfig_NO_INCLUDE("Root.config", "RESOLUTION_X"), "1920");
}

// One write and the file's text before and after it. For Child.config the After text leaves out
// the unchanged last lines, which the loop adds.
struct TWriteCase {
    const char* Config;
    const char* Name;
    const char* Value;
    const char* Before;
    const char* After;
};

TEST_F(EngineConfigTest, WritesOneVariableAndKeepsTheRestOfTheFile)
{
    // The text holds what a careless rewrite would lose: a comment line, spaces around the equals
    // sign, a comment after a value, a name assigned twice and a value continued on the next line.
    const char* child = "PARENT_CONFIG=Root.config\ninclude $(PARENT_CONFIG)\n# mine\nRESOLUTION_X = 1280 # wide\n"
                        "LOOP_START=4\nLOOP_START=8\nTEXT=a \\\n  b\n";
    const char* root = "SHADER_FILE=root.glsl\nRESOLUTION_X=1920\nRESOLUTION_Y=1080\nOUTPUT_EXE_NAME=intro\nTEXT=t\n";
    const std::string childTail = "LOOP_START=4\nLOOP_START=8\nTEXT=a \\\n  b\n";
    // A new value is trimmed, so "  800 " gives RESOLUTION_X=800, and it replaces the whole line
    // with its trailing comment. An empty value removes the line in Child.config, so that the
    // inherited value shows again, but in Root.config the assignment stays with nothing after the
    // equals sign. Clearing a name that the file does not assign changes nothing.
    for (const TWriteCase& c : {
             TWriteCase {"Child.config", "RESOLUTION_X", "  800 ", child,
                         "PARENT_CONFIG=Root.config\ninclude $(PARENT_CONFIG)\n# mine\nRESOLUTION_X=800\n"},
             TWriteCase {"Child.config", "RESOLUTION_X", "", child,
                         "PARENT_CONFIG=Root.config\ninclude $(PARENT_CONFIG)\n# mine\n"},
             TWriteCase {"Child.config", "RESOLUTION_Y", "600", child,
                         "PARENT_CONFIG=Root.config\ninclude $(PARENT_CONFIG)\n# mine\nRESOLUTION_X = 1280 # wide\n"},
             TWriteCase {"Child.config", "RESOLUTION_Y", "", child,
                         "PARENT_CONFIG=Root.config\ninclude $(PARENT_CONFIG)\n# mine\nRESOLUTION_X = 1280 # wide\n"},
             TWriteCase {"Child.config", "NOBODY", "", child,
                         "PARENT_CONFIG=Root.config\ninclude $(PARENT_CONFIG)\n# mine\nRESOLUTION_X = 1280 # wide\n"},
             TWriteCase {"Root.config", "OUTPUT_EXE_NAME", "", root,
                         "SHADER_FILE=root.glsl\nRESOLUTION_X=1920\nRESOLUTION_Y=1080\nOUTPUT_EXE_NAME=\nTEXT=t\n"},
         }) {
        Write(c.Config, c.Before);
        // Child.config includes Root.config, so both files are reset for each case; otherwise an
        // earlier write could change what is inherited.
        Write("Root.config", std::string(c.Config) == "Root.config" ? c.Before : root);
        Engine.SetVariableValueInConfig(c.Config, c.Name, c.Value);
        std::string expected = c.After;
        if (std::string(c.Config) == "Child.config") {
            expected += childTail;
            // RESOLUTION_Y is only inherited in Child.config, so a value for it goes to the very
            // end, after the common last lines.
            if (std::string(c.Name) == "RESOLUTION_Y" && *c.Value)
                expected += "RESOLUTION_Y=600\n";
        }
        EXPECT_EQ(Read(c.Config), expected) << c.Name << "=" << c.Value;
    }

    Write("Child.config", child);
    // Of the two assignments the first is rewritten, and the second still decides the value in
    // force, which stays 8.
    Engine.SetVariableValueInActiveConfig("LOOP_START", "2");
    // Both physical lines of the continued value go, after which Root.config's t is in force.
    Engine.SetVariableValueInActiveConfig("TEXT", "");
    EXPECT_EQ(Read("Child.config"), "PARENT_CONFIG=Root.config\ninclude $(PARENT_CONFIG)\n# mine\n"
                                    "RESOLUTION_X = 1280 # wide\nLOOP_START=2\nLOOP_START=8\n");
    EXPECT_EQ(Engine.GetEffectiveVariableValueInActiveConfig("LOOP_START"), "8");
    EXPECT_EQ(Engine.GetEffectiveVariableValueInActiveConfig("TEXT"), "t");
}

TEST_F(EngineConfigTest, BrokenConfigurationRaisesAndStaysAsItWas)
{
    const std::string broken = "PARENT_CONFIG=Root.config\ninclude $(PARENT_CONFIG)\nwhat is this\nRESOLUTION_X=1\n";
    Write("Child.config", broken);
    EXPECT_EQ(ErrorMessageOf([&] { Engine.SetVariableValueInActiveConfig("RESOLUTION_X", "2"); }),
              "*** ERROR *** Exception in file Child.config line 3: Cannot understand build script line 3");
    EXPECT_EQ(Read("Child.config"), broken);
    EXPECT_THAT(ErrorMessageOf([&] { Engine.GetEffectiveVariableValueInConfig("Missing.config", "X"); }),
                testing::HasSubstr("Missing.config"));
}

// A damaged configuration whose target or include name holds a NUL byte after an existing
// file's name is refused with its line instead of hanging the studio.
TEST_F(EngineConfigTest, NulByteInAFileNameIsAnErrorNotAHang)
{
    using namespace std::string_literals;
    // These are std::string and not const char*, because a C string would end at the NUL byte. For
    // the same reason the literals below carry the s suffix.
    struct TCase {
        std::string Config;
        std::string Error;
    };
    for (const TCase& c :
         {TCase {"PARENT_CONFIG=Root.config\ninclude $(PARENT_CONFIG)\nRoot.config\0x:\n\techo\nRESOLUTION_X=1\n"s,
                 "*** ERROR *** Exception in file Child.config line 3: The target name Root.config\\0x holds a NUL "
                 "byte, which no file name can contain"},
          TCase {"PARENT_CONFIG=Root.config\ninclude Root.config\0x\nRESOLUTION_X=1\n"s,
                 "*** ERROR *** Exception in file Child.config line 2: The included file name Root.config\\0x holds a "
                 "NUL byte, which no file name can contain"}}) {
        // Up to the NUL byte the damaged name reads Root.config, a real file, so its contents are
        // kept to show that it was not touched.
        const std::string root = Read("Root.config");
        Write("Child.config", c.Config);
        EXPECT_EQ(ErrorMessageOf([&] { Engine.GetEffectiveVariableValueInActiveConfig("RESOLUTION_X"); }), c.Error);
        // Writing has to read the file first, so it fails with the same message as reading.
        EXPECT_EQ(ErrorMessageOf([&] { Engine.SetVariableValueInActiveConfig("RESOLUTION_X", "2"); }), c.Error);
        EXPECT_EQ(Read("Child.config"), c.Config);
        EXPECT_EQ(Read("Root.config"), root);
        EXPECT_FALSE(std::filesystem::exists(ProjectDir() + "Root.config.previous-build"));
    }
}

TEST_F(EngineConfigTest, RootPathsFollowTheParentChainAndCatchCycles)
{
    EXPECT_EQ(Engine.GetConfigRootPath("Root.config"), "Root.config");
    // The path runs from the root down to the configuration asked for, joined by backslashes.
    EXPECT_EQ(Engine.GetConfigRootPath("Grandchild.config"), "Root.config\\Child.config\\Grandchild.config");

    // A and B name each other as parent, while Self needs only one file for a cycle. The message
    // gives the configuration asked for first and then the one met again.
    Write("A.config", "PARENT_CONFIG=B.config\n");
    Write("B.config", "PARENT_CONFIG=A.config\n");
    Write("Self.config", "PARENT_CONFIG=Self.config\ninclude $(PARENT_CONFIG)\n");
    // Root.config is included before Sneaky.config assigns its parent, and through it common.inc,
    // whose assignment is met first. That makes the parent come from a foreign file, which is
    // refused by name.
    Write("Sneaky.config", "include Root.config\nPARENT_CONFIG=Root.config\n");
    Write("Root.config", "include common.inc\nX=1\n");
    Write("common.inc", "PARENT_CONFIG=\n");
    EXPECT_EQ(ErrorMessageOf([&] { Engine.GetConfigRootPath("A.config"); }),
              "Cyclic/recursive parent path detected for A.config, B.config was already in the parent path!");
    EXPECT_EQ(ErrorMessageOf([&] { Engine.GetConfigRootPath("Self.config"); }),
              "Cyclic/recursive parent path detected for Self.config, Self.config was already in the parent path!");
    EXPECT_EQ(ErrorMessageOf([&] { Engine.GetConfigRootPath("Sneaky.config"); }),
              "Configuration Sneaky.config: the PARENT_CONFIG of Sneaky.config is assigned in common.inc, not in "
              "Sneaky.config itself.");

    // A folder whose name ends like a configuration must not be listed.
    std::filesystem::create_directories(ProjectDir() + "folder.config");
    TStringLines list = {"kept"};
    Engine.GetConfigFileList(list);
    // The list is added to and not cleared, so the first entry stays in place and only the added
    // names are sorted.
    std::sort(list.begin() + 1, list.end());
    EXPECT_THAT(list, ElementsAre("kept", "A.config", "B.config", "Child.config", "Grandchild.config",
                                  "Root.config", "Self.config", "Sneaky.config"));
}

TEST_F(EngineConfigTest, ActiveConfigurationIsWrittenToTheProjectFile)
{
    EXPECT_EQ(Engine.GetActiveConfig(), "Child.config");
    EXPECT_EQ(Engine.GetParentConfig(), "Root.config");
    EXPECT_EQ(Engine.GetShaderSourceFileName(), "root.glsl");
    Engine.SetActiveConfig("Grandchild.config");
    // The whole text is compared, which shows that the other setting in the project file is kept.
    EXPECT_EQ(Read("Demo.introforger"), "AUTOREBUILD_DLLS=0\nACTIVE_CONFIG=Grandchild.config\n");
    EXPECT_EQ(Engine.GetParentConfig(), "Child.config");
    Engine.SetActiveConfig("Root.config");
    EXPECT_EQ(Engine.GetParentConfig(), "");
}

TEST_F(EngineConfigTest, AutoRebuildIsOnUnlessExactlyZero)
{
    // Spaces around the value are ignored, so " 0 " turns rebuilding off, but "00" does not, as
    // the text is compared and not the number. An empty or missing value leaves it on.
    for (const auto& [text, expected] : std::vector<std::pair<std::string, bool>> {
             {"AUTOREBUILD_DLLS=0\n", false}, {"AUTOREBUILD_DLLS=1\n", true}, {"AUTOREBUILD_DLLS=\n", true},
             {"X=1\n", true}, {"AUTOREBUILD_DLLS= 0 \n", false}, {"AUTOREBUILD_DLLS=00\n", true}}) {
        Write("Demo.introforger", text);
        EXPECT_EQ(Engine.GetAutoRebuild(), expected) << text;
    }
}

TEST(EngineProjectLoadTest, MissingProjectFileFailsButPointsAtIt)
{
    TTempFolder folder;
    TEngine engine;
    // Loading fails, yet the folder and file name are set from the path, and the folder keeps its
    // final slash.
    EXPECT_FALSE(engine.LoadProject(folder / "sub/Nope.introforger"));
    EXPECT_EQ(engine.GetProjectDirectory(), folder / "sub/");
    EXPECT_EQ(engine.GetProjectFile(), "Nope.introforger");
}

} // namespace
