// What the engine writes and when: queries and loading write nothing (so a read-only
// project or a full disk still opens), values the files cannot hold are refused, a batch
// writes each file once, and files that are plainly no project files are refused.

#include "Common/UExceptions.h"
#include "EngineFixture.h"
#include "Support/FileFaults.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <fstream>

using testing::AllOf;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

namespace {

class EngineFileSafetyTest : public TEngineFixture, public testing::Test {
protected:
    // Every file of the project, name and contents.
    std::map<std::string, std::string> Snapshot() const
    {
        std::map<std::string, std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(ProjectDir()))
            files[entry.path().filename().string()] = Read(entry.path().filename().string());
        return files;
    }

    // Everything the studio asks of a project when it opens it and lists it.
    void OpenAndQuery()
    {
        Load();
        EXPECT_EQ(Engine.GetActiveConfig(), "Child.config");
        EXPECT_EQ(Engine.GetEffectiveVariableValueInActiveConfig("RESOLUTION_X"), "1280");
        EXPECT_EQ(Engine.ConfigVariableInheritedValue("RESOLUTION_X"), "1920");
        EXPECT_EQ(Engine.GetProjectVariableValue("AUTOREBUILD_DLLS"), "0");
        TStringLines configs;
        Engine.GetConfigFileList(configs);
        for (const auto& config : configs)
            Engine.GetConfigRootPath(config);
        // Setting what is already there changes nothing.
        Engine.SetVariableValueInActiveConfig("RESOLUTION_X", "1280");
        Engine.SetProjectVariableValue("ACTIVE_CONFIG", "Child.config");
        Engine.SetVariableValuesInConfig("Root.config", {{"RESOLUTION_Y", "1080"}});
    }
};

TEST_F(EngineFileSafetyTest, OpeningAndQueryingWriteNothingSoAReadOnlyOrFullProjectOpens)
{
    for (auto fault : {TFaultyFileLayer::fNone, TFaultyFileLayer::fReadOnly, TFaultyFileLayer::fDiskFull}) {
        SCOPED_TRACE(fault);
        const auto before = Snapshot();
        TFaultyFileLayer layer(fault);
        OpenAndQuery();
        EXPECT_THAT(layer.Attempts(), IsEmpty());
        EXPECT_EQ(Snapshot(), before);
    }
}

TEST_F(EngineFileSafetyTest, ASaveOnAReadOnlyOrFullProjectSaysWhyAndKeepsTheFile)
{
    Load();
    const auto before = Snapshot();
    for (auto [fault, reason] : {std::pair {TFaultyFileLayer::fReadOnly, "Read-only file system"},
                                 std::pair {TFaultyFileLayer::fDiskFull, "No space left on device"}}) {
        TFaultyFileLayer layer(fault);
        EXPECT_THAT(ErrorMessageOf([&] { Engine.SetVariableValueInActiveConfig("RESOLUTION_X", "800"); }),
                    AllOf(HasSubstr(ProjectDir() + "Child.config"), HasSubstr(reason)));
        EXPECT_THAT(ErrorMessageOf([&] { Engine.SetProjectVariableValue("KEEP_AUDIO", "1"); }),
                    AllOf(HasSubstr("Demo.introforger"), HasSubstr(reason)));
    }
    EXPECT_EQ(Snapshot(), before);
}

// The same on a real read-only mount, where the test can make one (as root).
TEST_F(EngineFileSafetyTest, AProjectOnAReadOnlyMountOpensAndRefusesSavesClearly)
{
    const TTestMount mount = TTestMount::ReadOnly(ProjectDir());
    if (!mount.Mounted())
        GTEST_SKIP() << mount.Reason();
    const auto before = Snapshot();
    OpenAndQuery();
    EXPECT_THAT(ErrorMessageOf([&] { Engine.SetVariableValueInActiveConfig("RESOLUTION_X", "800"); }),
                AllOf(HasSubstr("Child.config"), HasSubstr("Read-only file system")));
    EXPECT_EQ(Snapshot(), before);
}

struct TRefusedValue {
    const char* Value;
    const char* Reason;
};

// GNU Make reads these files as well, so there is no escape to invent: a value that would
// not read back the same is refused, naming the variable, and the file stays as it was.
TEST_F(EngineFileSafetyTest, ValuesTheFileCannotHoldAreRefusedAndTheFileStays)
{
    Load();
    const auto before = Snapshot();
    for (const TRefusedValue& c : {TRefusedValue {"demo2\\", "backslash at its end"},
                                   TRefusedValue {"demo2\\  ", "backslash at its end"},
                                   TRefusedValue {"two\nlines", "line break"},
                                   TRefusedValue {"two\r\nlines", "line break"},
                                   TRefusedValue {"cr\ronly", "line break"},
                                   TRefusedValue {"intro#2", "\"#\""}}) {
        SCOPED_TRACE(c.Value);
        EXPECT_THAT(ErrorMessageOf([&] { Engine.SetVariableValueInActiveConfig("OUTPUT_EXE_NAME", c.Value); }),
                    AllOf(HasSubstr("OUTPUT_EXE_NAME"), HasSubstr(c.Reason), HasSubstr("not changed")));
        EXPECT_THAT(ErrorMessageOf([&] { Engine.SetProjectVariableValue("PROJECT_INFO_FILE", c.Value); }),
                    HasSubstr("PROJECT_INFO_FILE"));
        EXPECT_THAT(ErrorMessageOf([&] {
                        Engine.SetVariableValuesInConfig("Root.config", {{"RESOLUTION_X", "640"},
                                                                         {"OUTPUT_EXE_NAME", c.Value}});
                    }),
                    HasSubstr("OUTPUT_EXE_NAME"));
    }
    EXPECT_EQ(Snapshot(), before);
    // A backslash inside a value, and values that only look odd, are fine.
    Engine.SetVariableValueInActiveConfig("OUTPUT_EXE_NAME", "a\\b $(X) `y` 'z'");
    EXPECT_EQ(Engine.GetEffectiveVariableValueInActiveConfig("OUTPUT_EXE_NAME"), "a\\b $(X) `y` 'z'");
}

TEST_F(EngineFileSafetyTest, ABatchWritesEachChangedFileOnceAndQueriesSeeItsValues)
{
    Load();
    TFaultyFileLayer layer;
    Engine.SetVariableValuesInConfig("Child.config", {{"RESOLUTION_X", "800"}, {"LOOP_END", "16"}, {"SHADER_FILE", "x.glsl"}});
    EXPECT_THAT(layer.Attempts(), ElementsAre(ProjectDir() + "Child.config"));
    EXPECT_EQ(Read("Child.config"), "PARENT_CONFIG=Root.config\ninclude $(PARENT_CONFIG)\nRESOLUTION_X=800\n"
                                    "LOOP_START=4\nLOOP_START=8\nLOOP_END=16\nSHADER_FILE=x.glsl\n");

    {
        TEngine::TChangeBatch batch(Engine);
        Engine.SetVariableValueInActiveConfig("RESOLUTION_X", "1024");
        Engine.SetVariableValueInConfig("Root.config", "RESOLUTION_Y", "768");
        Engine.SetVariableValueInActiveConfig("RESOLUTION_X", "1025");
        EXPECT_EQ(Engine.GetEffectiveVariableValueInActiveConfig("RESOLUTION_X"), "1025");
        EXPECT_EQ(Engine.GetEffectiveVariableValueInActiveConfig("RESOLUTION_Y"), "768");
        EXPECT_EQ(Engine.ConfigVariableInheritedValue("RESOLUTION_Y"), "768");
        EXPECT_THAT(Read("Child.config"), HasSubstr("RESOLUTION_X=800\n")) << "nothing written before Commit";
        batch.Commit();
    }
    EXPECT_THAT(layer.Attempts(), ElementsAre(ProjectDir() + "Child.config", ProjectDir() + "Child.config",
                                              ProjectDir() + "Root.config"));
    EXPECT_THAT(Read("Child.config"), HasSubstr("RESOLUTION_X=1025\n"));
    EXPECT_THAT(Read("Root.config"), HasSubstr("RESOLUTION_Y=768\n"));

    // A batch that ends without Commit writes nothing.
    {
        TEngine::TChangeBatch batch(Engine);
        Engine.SetVariableValueInActiveConfig("RESOLUTION_X", "1");
    }
    EXPECT_EQ(layer.Attempts().size(), 3u);
    EXPECT_EQ(Engine.GetEffectiveVariableValueInActiveConfig("RESOLUTION_X"), "1025");
}

struct TNotAProject {
    const char* What;
    std::string Contents;
    const char* Message;
};

TEST_F(EngineFileSafetyTest, AFileThatIsPlainlyNoProjectFileIsRefusedWithItsName)
{
    Load();
    for (const TNotAProject& c : {TNotAProject {"empty", "", "is empty"},
                                  TNotAProject {"blank", " \n\n", "is empty"},
                                  TNotAProject {"binary", std::string("ELF\0\1\2", 6), "is not text"},
                                  TNotAProject {"huge", std::string(MAX_PROJECT_FILE_SIZE + 1, '#'),
                                                "is not a project file: it holds 1048577 bytes"}}) {
        SCOPED_TRACE(c.What);
        const std::string file = Folder.Write(std::string("other/") + c.What + ".introforger", c.Contents);
        EXPECT_THAT(ErrorMessageOf([&] { Engine.LoadProject(file); }), AllOf(HasSubstr(file), HasSubstr(c.Message)));
        // The open project stays open.
        EXPECT_EQ(Engine.GetProjectDirectory(), ProjectDir());
        EXPECT_EQ(Engine.GetEffectiveVariableValueInActiveConfig("RESOLUTION_X"), "1280");
    }

    // A project file without an active configuration says so, naming the project file.
    const std::string none = Folder.Write("none/None.introforger", "AUTOREBUILD_DLLS=0\n");
    ASSERT_TRUE(Engine.LoadProject(none));
    EXPECT_THAT(ErrorMessageOf([&] { Engine.GetEffectiveVariableValueInActiveConfig("RESOLUTION_X"); }),
                AllOf(HasSubstr(none), HasSubstr("names no active configuration")));
}

// Sets an environment variable (or unsets it, for nullptr) for its lifetime.
class TEnvironmentVariable {
public:
    TEnvironmentVariable(const char* AName, const char* AValue) : FName(AName)
    {
        if (const char* old = std::getenv(AName))
            FOld = old;
        if (AValue)
            setenv(AName, AValue, 1);
        else
            unsetenv(AName);
    }
    ~TEnvironmentVariable()
    {
        if (FOld)
            setenv(FName.c_str(), FOld->c_str(), 1);
        else
            unsetenv(FName.c_str());
    }

private:
    std::string FName;
    std::optional<std::string> FOld;
};

struct TNewProjectPlace {
    const char* What;
    bool TmpDir;
    bool DataHome;
    const char* Under; // relative to the test folder
};

// New projects go to $TMPDIR when it is set, else into a per-user folder that survives
// reboots under $XDG_DATA_HOME (default ~/.local/share); the log says where.
TEST_F(EngineFileSafetyTest, NewProjectsLiveInAFolderThatSurvivesReboots)
{
    Folder.Write("program/Templates/4k_intro/MyProject.introforger", "ACTIVE_CONFIG=Main.config\n");
    Folder.Write("program/Templates/4k_intro/Main.config", "RESOLUTION_X=640\n");
    for (const TNewProjectPlace& c :
         {TNewProjectPlace {"TMPDIR", true, true, "tmp/"},
          TNewProjectPlace {"XDG_DATA_HOME", false, true, "data/introforger-studio/new-projects/"},
          TNewProjectPlace {"HOME", false, false, "home/.local/share/introforger-studio/new-projects/"}}) {
        SCOPED_TRACE(c.What);
        const std::string tmp = Folder / "tmp";
        const std::string data = Folder / "data";
        const std::string home = Folder / "home";
        TEnvironmentVariable tmpDir("TMPDIR", c.TmpDir ? tmp.c_str() : nullptr);
        TEnvironmentVariable dataHome("XDG_DATA_HOME", c.DataHome ? data.c_str() : nullptr);
        TEnvironmentVariable homeDir("HOME", home.c_str());
        std::filesystem::create_directories(tmp);
        Log.clear();
        ASSERT_TRUE(Engine.NewProject("4k_intro"));
        const std::string expected = Folder / c.Under;
        EXPECT_EQ(Engine.GetProjectDirectory(), expected + "MyProject-1.introforger/");
        EXPECT_EQ(Engine.GetEffectiveVariableValueInActiveConfig("RESOLUTION_X"), "640");
        EXPECT_THAT(Log, testing::Contains("New project MyProject-1.introforger in " + expected + "MyProject-1.introforger/"));
    }
}

} // namespace
