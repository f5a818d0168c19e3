/*
 * Runs the IntroforgerCli program as a separate process in a temporary folder and checks its exit
 * status, printed text and the files it makes. Each test first writes its scripts into the folder,
 * then starts the program through one helper that uses this folder as the work folder. Since the
 * banners around a run carry changing times, they are matched loosely, and the text between them
 * is compared exactly.
 */
#include "Support/TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using testing::HasSubstr;

namespace {

class CliScriptTest : public testing::Test {
protected:
    TTempFolder Folder;

    TProgramRun Cli(const std::vector<std::string>& AArguments)
    {
        return RunProgram(ProgramPath("IntroforgerCli"), AArguments, Folder.Path());
    }

    // The output without the start and end banners.
    static std::string Body(const std::string& AOutput)
    {
        // If there is no newline, first is npos and first + 1 wraps to 0, so the whole text is
        // kept.
        auto first = AOutput.find('\n');
        auto last = AOutput.rfind("--^^ Run script from file:");
        // With the first newline at 5 and the end banner at 20 the count is 20 - 5 - 1 = 14, which
        // takes positions 6 to 19.
        return AOutput.substr(first + 1, last == std::string::npos ? std::string::npos : last - first - 1);
    }
};

TEST_F(CliScriptTest, RunsARealBuildInTheWorkFolderWithDefinitions)
{
    Folder.Write("project/src.txt", "source\n");
    Folder.Write("project/rules.inc", "OUT=$(NAME).txt\n");
    Folder.Write("project/build.script",
                 "include rules.inc\n$(OUT): src.txt\n\tcp $< $@\n\techo built $@ for $(WHO)\n");
    // WHO holds a space and must reach the script as one argument. OUT becomes result.txt only
    // because NAME is defined before rules.inc is read.
    TProgramRun run = Cli({"script", "-C", "project", "-D", "NAME=result", "-D", "WHO=two words", "build.script"});
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_THAT(run.Output, testing::StartsWith("---- Run script from file: build.script Start: "));
    // The single digit in the duration means that the build has to finish in under ten seconds.
    EXPECT_THAT(run.Output, testing::MatchesRegex("(.|\n)*--\\^\\^ Run script from file: build.script End: .* "
                                                  "\\(duration 00:00:0[0-9]\\)\n"));
    EXPECT_EQ(Body(run.Output), "Include file rules.inc\n"
                                "    Set variable OUT = result.txt\n"
                                "> \"/usr/bin/cp\" src.txt result.txt\n"
                                "\n"
                                "> \"/usr/bin/echo\" built result.txt for two words\n"
                                "built result.txt for two words\n"
                                "\n");
    EXPECT_EQ(Folder.Read("project/result.txt"), "source\n");
}

TEST_F(CliScriptTest, ExitStatusTellsHowTheScriptEnded)
{
    Folder.Write("missing-target.script", "out:\n\ttrue\n");
    Folder.Write("syntax.script", "X=1\nwhat is this\n");
    struct TCase {
        std::vector<std::string> Arguments;
        int ExitCode;
        const char* Says;
    };
    // Status 1 means that the script could not be run to a good end, 2 that the command line was
    // wrong. The first two rows use the same script and differ only in --dummy-target, which turns
    // 1 into 0.
    for (const TCase& c :
         {TCase {{"script", "missing-target.script"}, 1, "*** Error: could not build out ***"},
          TCase {{"script", "--dummy-target", "missing-target.script"}, 0, "--^^ Run script from file"},
          TCase {{"script", "syntax.script"}, 1,
                 "*** ERROR *** Exception in file syntax.script line 2: Cannot understand build script line 2"},
          TCase {{"script", "nothere.script"}, 1, "nothere.script"},
          TCase {{"script", "-C", "no/such/folder", "syntax.script"}, 1, "no/such/folder"},
          TCase {{"script"}, 2, "Usage: IntroforgerCli script [-C DIR]"},
          TCase {{"script", "-x", "a.script"}, 2, "unknown option -x"},
          TCase {{"script", "-D", "NOVALUE", "a.script"}, 2, "-D takes NAME=VALUE"},
          TCase {{"script", "a.script", "b.script"}, 2, "only one SCRIPT"}, TCase {{"frobnicate"}, 2, "unknown command"},
          TCase {{}, 2, "Usage:"}, TCase {{"--help"}, 0, "IntroforgerCli script [-C DIR] [-D NAME=VALUE]..."},
          TCase {{"script", "--help"}, 0, "Usage: IntroforgerCli script"},
          TCase {{"--version"}, 0, "IntroforgerCli " INTROFORGER_VERSION "\n"}}) {
        TProgramRun run = Cli(c.Arguments);
        EXPECT_EQ(run.ExitCode, c.ExitCode) << run.Output;
        EXPECT_THAT(run.Output, HasSubstr(c.Says));
    }
}

TEST_F(CliScriptTest, ErrorsThatEscapeTheRunGoToStandardError)
{
    // The shell drops standard error, and its echo adds the program's status as the last line.
    TProgramRun run = RunProgram("/bin/sh", {"-c", ShellQuote(ProgramPath("IntroforgerCli")) +
                                                       " script nothere.script 2>/dev/null; echo status $?"},
                                 Folder.Path());
    EXPECT_THAT(run.Output, testing::StartsWith("---- Run script from file: nothere.script Start: "));
    EXPECT_THAT(run.Output, testing::EndsWith("\nstatus 1\n"));
    EXPECT_THAT(run.Output, testing::Not(HasSubstr("Cannot open")));
}

} // namespace
