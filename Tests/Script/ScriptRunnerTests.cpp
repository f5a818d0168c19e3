/*
 * Tests the build script interpreter through a subclass that records what reaches its hooks and
 * imitates a few commands instead of starting programs. A fixture writes each script into a
 * temporary work folder, runs it and hands back the log without its banners. A table of short
 * scripts fixes the grammar and the error texts. The tests after it cover includes, the assignment
 * hook, the handling of a target's old file, the banners and the current folder.
 */
#include "Common/UExceptions.h"
#include "Script/UScriptRunner.h"
#include "Support/TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

namespace fs = std::filesystem;
using testing::ElementsAre;

namespace {

// An interpreter whose hooks record what reaches them. Commands: "touch NAME" creates
// NAME in the current folder, "fail" reports failure, "throw" raises; anything else
// succeeds without doing anything.
class TRecordingRunner : public TScriptRunner {
public:
    // Grows over the whole life of the runner; a test that runs several scripts and compares logs
    // has to clear it in between.
    std::vector<std::string> Log;
    // Assignment hook answers by name: action, and whether to go on.
    std::map<std::string, std::pair<TThingsThatCanBeDoneToAVariableInAVariableHandlerMethod, bool>> Answers;
    // Looked up only for names that also have an entry in Answers, because the hook returns
    // earlier for others.
    std::map<std::string, std::string> ChangedValues;

    TRecordingRunner()
    {
        // Two spaces per include level, so the nesting can be read from the expected lines.
        SetOnAddProcessOutputLine(
            [this](const std::string& ALine, int32_t ADepth) { Log.push_back(std::string(ADepth * 2, ' ') + ALine); });
    }

protected:
    // The command is logged before it is carried out, so failing and throwing commands appear in
    // the log too. Returning false and throwing take different ways through the interpreter: the
    // first gives a "could not execute" line, the second an exception line with file and line
    // number.
    bool HandleBuildTarget(const std::string&, const std::string& ATargetName, const std::string& ATargetCommand) override
    {
        Log.push_back("[cmd] " + ATargetName + ": " + ATargetCommand);
        if (ATargetCommand == "fail")
            return false;
        if (ATargetCommand == "throw")
            throw Exception("boom");
        if (ATargetCommand.rfind("touch ", 0) == 0) {
            // The name ends at the next space, so "touch out # no comment" creates "out". Without
            // a space find() gives npos and the whole rest is the name.
            std::string name = ATargetCommand.substr(6);
            // The name is relative, so the file lands in the work folder only while the
            // interpreter has made that the current one. The unnamed stream is closed at the end
            // of the statement, before the interpreter looks for the file.
            std::ofstream(name.substr(0, name.find(' '))) << "new";
        }
        return true;
    }

    bool HandleVariable(const std::string&, std::string& AVariableName, std::string& AVariableValue,
                        TThingsThatCanBeDoneToAVariableInAVariableHandlerMethod& AAction) override
    {
        // Without an answer the action stays as the caller set it and the script goes on. With
        // one, the action and the new value are passed back through the references, and the return
        // value decides whether the run continues.
        auto answer = Answers.find(AVariableName);
        if (answer == Answers.end())
            return true;
        AAction = answer->second.first;
        if (ChangedValues.count(AVariableName))
            AVariableValue = ChangedValues[AVariableName];
        return answer->second.second;
    }
};

// Runs scripts from files of a temporary work folder.
class ScriptRunnerTest : public testing::Test {
protected:
    // Declared before Runner, because the constructor hands its path to the runner and members are
    // destroyed in reverse order.
    TTempFolder Folder;
    TRecordingRunner Runner;

    ScriptRunnerTest() { Runner.SetWorkDirectory(Folder.Path()); }

    // Runs main.script and returns the log without the start and end banners.
    std::vector<std::string> Run(const std::string& AScript, bool* AResult = nullptr)
    {
        Folder.Write("main.script", AScript);
        bool result = Runner.RunScriptFromFile("main.script");
        if (AResult)
            *AResult = result;
        // The first and last entries of the whole log are cut, so both banners must be there. The
        // end banner is written even when the script fails, after the error line.
        std::vector<std::string> log(Runner.Log.begin() + 1, Runner.Log.end() - 1);
        return log;
    }
};

struct TScriptCase {
    const char* Name;
    const char* Script;
    std::vector<std::string> Log;
    bool Result;
};

// Takes the parameter through WithParamInterface because the fixture already derives from
// testing::Test, and TestWithParam would bring in that base a second time.
class ScriptCaseTest : public ScriptRunnerTest, public testing::WithParamInterface<TScriptCase> {};

TEST_P(ScriptCaseTest, LogsAndRunsAsExpected)
{
    bool result = false;
    EXPECT_EQ(Run(GetParam().Script, &result), GetParam().Log);
    EXPECT_EQ(result, GetParam().Result);
}

// Expected when the commands succeed but leave no file, as with a lone echo, which the recording
// hook ignores.
const char* const CouldNotBuildOut = "*** Error: could not build out *** (file did not appear on disk as result of build commands)";

INSTANTIATE_TEST_SUITE_P(
    Scripts, ScriptCaseTest,
    testing::Values(
        TScriptCase {"AssignmentsAndComments", "A = 1   # a comment\nB=$(A)2\n  C = x#y\n",
                     {"Set variable A = 1", "Set variable B = 12", "Set variable C = x"}, true},
        TScriptCase {"ContinuedAssignment", "A = one\\\n    two \\\n three\nB=2",
                     {"Set variable A = one two  three", "Set variable B = 2"}, true},
        TScriptCase {"MakeOperatorsAreNames", "X += 1\nY ?= 2", {"Set variable X + = 1", "Set variable Y ? = 2"}, true},
        TScriptCase {"UnindentedLineIsTheOnlyCommand", "out:\ntouch out\nX=1",
                     {"[cmd] out: touch out", "Set variable X = 1"}, true},
        TScriptCase {"CommandsUntilEmptyLine", "out: a.c \"b c.h\"\n\ttouch out\n\techo $@ $< $^\n\n\tX=1",
                     {"[cmd] out: touch out", "[cmd] out: echo out a.c a.c \"b c.h\"", "Set variable X = 1"}, true},
        TScriptCase {"ContinuedCommand", "out:\n\ttouch\\\n  out\n\techo more\n",
                     {"[cmd] out: touch out", "[cmd] out: echo more"}, true},
        TScriptCase {"CommandsKeepHashAndDirectives", "out:\n\tifeq (a,b)\n\ttouch out # no comment",
                     {"[cmd] out: ifeq (a,b)", "[cmd] out: touch out # no comment"}, true},
        TScriptCase {"InactiveTargetIsSkipped", "ifeq (a,b)\nout:\n\tfail\nendif\nX=1", {"Set variable X = 1"}, true},
        TScriptCase {"MissingTargetFileFails", "out:\n\techo nothing\nX=1", {"[cmd] out: echo nothing", CouldNotBuildOut},
                     false},
        TScriptCase {"FailedCommandStops", "out:\n\tfail\n\ttouch out",
                     {"[cmd] out: fail", "*** Error: could not execute command fail for target out ***"}, false},
        TScriptCase {"NameWithDollar", "\nA$B = 1",
                     {"*** ERROR *** Exception in file main.script line 2: Variable name A$B contains illegal "
                      "characters."},
                     false},
        TScriptCase {"NotAStatement", "A=1\ngarbage\nB=2",
                     {"Set variable A = 1", "*** ERROR *** Exception in file main.script line 2: Cannot understand "
                                            "build script line 2"},
                     false},
        TScriptCase {"ContinuedNotAStatement", "bad \\\nline",
                     {"*** ERROR *** Exception in file main.script line 1: Cannot understand build script line 2"},
                     false},
        TScriptCase {"ColonBeforeEquals", "X := 1",
                     {"*** ERROR *** Exception in file main.script line 1: You have '=' in a target's prerequisites "
                      "...???"},
                     false},
        TScriptCase {"EmptyInclude", "include $(NOTHING)",
                     {"*** ERROR *** Exception in file main.script line 1: KUKA MITÄ HÄH main.script include "
                      "$(NOTHING)"},
                     false},
        TScriptCase {"MissingInclude", "\ninclude nope.script",
                     {"*** ERROR *** Exception in file main.script line 2: Cannot include nope.script, file does not "
                      "exist. Included in script main.script, line 2:\\ninclude nope.script"},
                     false},
        TScriptCase {"EmptyTargetName", ": x\n\ttouch y",
                     {"*** ERROR *** Exception in file main.script line 1: Empty target name in main.script, line 1"},
                     false},
        TScriptCase {"TargetOnLastLine", "X=1\nout: in",
                     {"Set variable X = 1", "*** ERROR *** Exception in file main.script line 2: Sudden end of file? "
                                            "It would have been interesting to know how to build out."},
                     false},
        TScriptCase {"ErrorInCommandNamesTargetLine", "\nout:\n\techo\n\tthrow",
                     {"[cmd] out: echo", "[cmd] out: throw", "*** ERROR *** Exception in file main.script line 2: boom"},
                     false},
        TScriptCase {"UnterminatedConditional", "ifeq (a,a)\nX=1",
                     {"Set variable X = 1", "*** ERROR *** Exception in file main.script line 2: Unterminated "
                                            "conditional."},
                     false}),
    [](const testing::TestParamInfo<TScriptCase>& AInfo) { return std::string(AInfo.param.Name); });

// The echo creates no file, which normally fails the build. With the flag set the run goes on to
// the assignment after the target.
TEST_F(ScriptRunnerTest, DummyTargetCountsAsBuiltWithoutItsFile)
{
    Runner.SetIsDummyTarget(true);
    bool result = false;
    EXPECT_THAT(Run("run:\n\techo go\nX=1", &result), ElementsAre("[cmd] run: echo go", "Set variable X = 1"));
    EXPECT_TRUE(result);
}

// The included script sees X from the outer one, so $(X)-inc becomes 1-inc. Its error is logged
// once, at the inner depth and with the inner file and line, and the outer script stops without
// adding a line of its own: Z is never set.
TEST_F(ScriptRunnerTest, IncludesShareVariablesAndReportTheirOwnErrorsOnce)
{
    Folder.Write("inc.script", "Y=$(X)-inc\n\nbroken line\n");
    bool result = true;
    EXPECT_THAT(Run("X=1\nNAME=inc.script\ninclude  $(NAME) \nZ=never", &result),
                ElementsAre("Set variable X = 1", "Set variable NAME = inc.script", "Include file inc.script",
                            "  Set variable Y = 1-inc",
                            "  *** ERROR *** Exception in file " + Folder.Path() +
                                "inc.script line 3: Cannot understand build script line 3"));
    EXPECT_FALSE(result);
}

TEST_F(ScriptRunnerTest, AFileThatIncludesItselfEndsWithOneError)
{
    bool result = true;
    std::vector<std::string> log = Run("include main.script\n", &result);
    EXPECT_FALSE(result);
    // 64 include lines at depths 0 to 63, then one error. Entry 63 is indented by 2 * 63 = 126
    // spaces and the error at depth 64 by 128. None of the 64 outer levels reports the error
    // again.
    ASSERT_EQ(log.size(), 65u);
    EXPECT_EQ(log[63], std::string(126, ' ') + "Include file main.script");
    EXPECT_EQ(log[64], std::string(128, ' ') + "*** ERROR *** Exception in file " + Folder.Path() +
                           "main.script line 1: Cannot include main.script: includes nested deeper than 64 levels "
                           "(does a file include itself?)");
}

TEST_F(ScriptRunnerTest, WithoutLogErrorsReachTheCallerFormattedOnce)
{
    // With no log callback an error is thrown to the caller instead of being logged. It passes
    // through the including script on its way and must still carry a single "*** ERROR ***"
    // prefix, with the included file and its line.
    Runner.SetOnAddProcessOutputLine(nullptr);
    Folder.Write("inc.script", "oops\n");
    TStringLines lines = {"X=1", "include inc.script"};
    EXPECT_EQ(ErrorMessageOf([&] { Runner.RunScript("main.script", lines, 0); }),
              "*** ERROR *** Exception in file " + Folder.Path() + "inc.script line 1: Cannot understand build script "
                                                                   "line 1");
    TStringLines bad = {"A$=1"};
    EXPECT_EQ(ErrorMessageOf([&] { Runner.RunScript("x.script", bad, 0); }),
              "*** ERROR *** Exception in file x.script line 1: Variable name A$ contains illegal characters.");
}

// RunScript edits the caller's lines. Deleting OLD removes both of its physical lines, and
// changing CHG replaces two lines with one, so six lines become three. The text keeps $(KEEP)
// unexpanded while the variable list holds the expanded "new 1". LAST shows that the interpreter
// finds the right next line after the list has shrunk.
TEST_F(ScriptRunnerTest, AssignmentHookRewritesTheScriptText)
{
    Runner.Answers["OLD"] = {DoDelete, true};
    Runner.Answers["CHG"] = {DoChange, true};
    Runner.ChangedValues["CHG"] = "new $(KEEP)";
    TStringLines lines = {"KEEP=1", "OLD = a \\", "  b", "CHG = x \\", "   y", "LAST=2"};
    EXPECT_TRUE(Runner.RunScript("main.script", lines, 0));
    EXPECT_THAT(lines, ElementsAre("KEEP=1", "CHG=new $(KEEP)", "LAST=2"));
    EXPECT_THAT(Runner.GetVariables().Lines(), ElementsAre("KEEP=1", "CHG=new 1", "LAST=2"));
}

// A hook that returns false ends the run with a false result but no error line. The assignment
// itself has already been logged by then, and B is not reached.
TEST_F(ScriptRunnerTest, AssignmentHookCanStopSilently)
{
    Runner.Answers["FOUND"] = {DoNothing, false};
    TStringLines lines = {"A=1", "FOUND=yes", "B=2"};
    EXPECT_FALSE(Runner.RunScript("main.script", lines, 0));
    EXPECT_THAT(Runner.Log, ElementsAre("Set variable A = 1", "Set variable FOUND = yes"));
}

// Files in the work folder, sorted.
std::vector<std::string> FilesIn(const std::string& AFolder)
{
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(AFolder))
        files.push_back(entry.path().filename().string());
    // The directory iterator gives no particular order, and callers compare with ElementsAre,
    // which needs one.
    std::sort(files.begin(), files.end());
    return files;
}

// The target's previous file is back after a failed build and replaced after a good one,
// with nothing left beside it.
TEST_F(ScriptRunnerTest, PreviousTargetFileSurvivesFailedBuildsOnly)
{
    struct TCase {
        const char* Script;
        bool Result;
        const char* Contents;
    };
    // The third script is the reason why the old file must be out of the way while the commands
    // run: they succeed without creating anything, and an old file left in place would pass for a
    // fresh result.
    for (const TCase& c : {TCase {"out:\n\tfail", false, "old"}, TCase {"out:\n\tthrow", false, "old"},
                           TCase {"out:\n\techo nothing", false, "old"}, TCase {"out:\n\ttouch out", true, "new"}}) {
        Folder.Write("out", "old");
        // Starts as the opposite of what is expected, so a result that was never written would be
        // noticed.
        bool result = !c.Result;
        Run(c.Script, &result);
        EXPECT_EQ(result, c.Result) << c.Script;
        EXPECT_EQ(Folder.Read("out"), c.Contents) << c.Script;
        // The name under which the old file was set aside must be gone after good and failed
        // builds alike.
        EXPECT_THAT(FilesIn(Folder.Path()), ElementsAre("main.script", "out")) << c.Script;
    }
}

// A NUL byte would cut the name short at the operating system, back to an existing file:
// the target or include is refused with the script and line, and nothing is touched.
TEST_F(ScriptRunnerTest, FileNamesWithANulByteAreRefused)
{
    using namespace std::string_literals;
    // Strings rather than char pointers, since the script text goes on after its NUL byte. The s
    // suffix on the literals keeps their full length.
    struct TCase {
        std::string Script;
        std::string Error;
    };
    // In the second script the NUL comes out of a variable, so the name has to be checked after
    // expansion. The messages show the byte as a backslash and a 0, which keeps the log line
    // readable and whole.
    for (const TCase& c :
         {TCase {"X=1\nold.txt\0x: in\n\ttouch old.txt\n"s,
                 "*** ERROR *** Exception in file main.script line 2: The target name old.txt\\0x holds a NUL byte, "
                 "which no file name can contain"},
          TCase {"N=.txt\0x\nold$(N):\n\ttouch old.txt\n"s,
                 "*** ERROR *** Exception in file main.script line 2: The target name old.txt\\0x holds a NUL byte, "
                 "which no file name can contain"},
          TCase {"\ninclude old.txt\0x\n"s,
                 "*** ERROR *** Exception in file main.script line 2: The included file name old.txt\\0x holds a NUL "
                 "byte, which no file name can contain"}}) {
        Runner.Log.clear();
        Folder.Write("old.txt", "A=1\n");
        bool result = true;
        const std::vector<std::string> log = Run(c.Script, &result);
        EXPECT_FALSE(result);
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.back(), c.Error);
        EXPECT_EQ(Folder.Read("old.txt"), "A=1\n");
        EXPECT_THAT(FilesIn(Folder.Path()), ElementsAre("main.script", "old.txt"));
    }
}

// Leftovers of interrupted builds take aside names; the search for a free one ends.
TEST_F(ScriptRunnerTest, SearchForAnAsideNameIsBounded)
{
    Folder.Write("out", "old");
    Folder.Write("out.previous-build", "");
    // Together with the name without a number this takes 1000 names, the last one ending in -999,
    // which is as far as the search goes.
    for (int i = 1; i < 1000; ++i)
        Folder.Write("out.previous-build-" + std::to_string(i), "");
    bool result = true;
    // The refusal comes before any command runs: the log has no "[cmd]" line and the old file is
    // untouched.
    EXPECT_THAT(Run("out:\n\ttouch out\n", &result),
                ElementsAre("*** ERROR *** Exception in file main.script line 1: Cannot move the old out aside: "
                            "out.previous-build and 999 numbered names after it are all taken"));
    EXPECT_FALSE(result);
    EXPECT_EQ(Folder.Read("out"), "old");

    // One gap in the middle is enough. The old file moves to number 500 for the length of the
    // build, and the name is free again after the success.
    fs::remove(Folder / "out.previous-build-500");
    Runner.Log.clear();
    EXPECT_THAT(Run("out:\n\ttouch out\n", &result), ElementsAre("[cmd] out: touch out"));
    EXPECT_TRUE(result);
    EXPECT_EQ(Folder.Read("out"), "new");
    EXPECT_FALSE(Folder.Exists("out.previous-build-500"));
}

// The command creates "out" by a relative name, so finding it in the work folder shows that the
// run took place there, and the current folder is the old one again afterwards.
TEST_F(ScriptRunnerTest, BannersFrameTheRunInTheWorkFolder)
{
    const fs::path before = fs::current_path();
    Folder.Write("main.script", "out:\n\ttouch out\n");
    EXPECT_TRUE(Runner.RunScriptFromFile("main.script"));
    EXPECT_TRUE(Folder.Exists("out"));
    EXPECT_EQ(fs::current_path(), before);
    ASSERT_EQ(Runner.Log.size(), 3u);
    EXPECT_THAT(Runner.Log.front(), testing::MatchesRegex("---- Run script from file: main\\.script Start: "
                                                          "[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}"));
    // The duration is cut to whole seconds, so the pattern holds as long as the run takes less
    // than one.
    EXPECT_THAT(Runner.Log.back(),
                testing::MatchesRegex("--\\^\\^ Run script from file: main\\.script End: [0-9]{4}-[0-9]{2}-[0-9]{2} "
                                      "[0-9]{2}:[0-9]{2}:[0-9]{2} \\(duration 00:00:00\\)"));
}

// The start banner is logged before the file is read, so it is the one entry left when reading
// fails. The current folder has to be restored on this way out too.
TEST_F(ScriptRunnerTest, UnreadableScriptRaisesWithoutEndBanner)
{
    const fs::path before = fs::current_path();
    EXPECT_THAT(ErrorMessageOf([&] { Runner.RunScriptFromFile("missing.script"); }),
                testing::HasSubstr("missing.script"));
    EXPECT_EQ(Runner.Log.size(), 1u);
    EXPECT_EQ(fs::current_path(), before);
}

// Fractions are cut off, not rounded: 7.9 seconds show as 07. Whole days drop out, so 25 hours and
// 1 second show as 01:00:01.
TEST(BannerFormatTest, DurationCountsHoursModulo24)
{
    EXPECT_EQ(FormatBannerDuration(0.4), "00:00:00");
    EXPECT_EQ(FormatBannerDuration(3 * 3600 + 25 * 60 + 7.9), "03:25:07");
    EXPECT_EQ(FormatBannerDuration(25 * 3600 + 1), "01:00:01");
}

} // namespace
