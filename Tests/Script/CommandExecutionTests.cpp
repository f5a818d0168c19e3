/*
 * Covers the way from a command line to a finished process: splitting off the program, splitting
 * the parameters into words, finding the program on PATH, running it and cutting its output into
 * log lines. The small functions are tested directly on strings and temporary folders. The Exec
 * tests write little shell programs, run them through a builder that records its log, and compare
 * the log and the exit code. The last test drives the same path from a build script.
 */
#include "Common/UExceptions.h"
#include "Common/UStringHelpers.h"
#include "Engine/UBuilder.h"
#include "Script/UCommandExecution.h"
#include "Support/TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;
using testing::ElementsAre;

namespace {

// Executable and Params are compared only when Result is true, so a failing case leaves them
// empty.
struct TSplitCase {
    const char* Line;
    bool Result;
    const char* Executable;
    const char* Params;
};

class SplitCommandLineTest : public testing::TestWithParam<TSplitCase> {};

TEST_P(SplitCommandLineTest, SplitsProgramFromParameters)
{
    // Filled beforehand so that a successful split has to overwrite both strings, even with empty
    // results as for a blank line.
    std::string executable = "junk";
    std::string params = "junk";
    EXPECT_EQ(SplitCommandLine(GetParam().Line, executable, params), GetParam().Result);
    if (GetParam().Result) {
        EXPECT_EQ(executable, GetParam().Executable);
        EXPECT_EQ(params, GetParam().Params);
    }
}

// Outer blanks are trimmed. After an unquoted program one space is taken as the separator and the
// rest stays, so "prog  -a" gives " -a"; after a quoted one all blanks go. A missing closing quote
// is added at the end of the line, which makes the whole line the program. Text directly after a
// closing quote is the one case that is refused.
INSTANTIATE_TEST_SUITE_P(
    Lines, SplitCommandLineTest,
    testing::Values(TSplitCase {"  prog a  b \t", true, "prog", "a  b"}, TSplitCase {"prog  -a", true, "prog", " -a"},
                    TSplitCase {"prog", true, "prog", ""}, TSplitCase {" \t ", true, "", ""},
                    TSplitCase {"\"/my tools/prog\"   -a \"b\" ", true, "\"/my tools/prog\"", "-a \"b\""},
                    TSplitCase {"\"/my tools/prog -a", true, "\"/my tools/prog -a\"", ""},
                    TSplitCase {"\"prog\"", true, "\"prog\"", ""}, TSplitCase {"\"prog\"x -a", false, "", ""}));

// Inside double quotes a backslash escapes the quote but stays in front of n. Empty quotes give
// empty words, and quoted pieces that touch join into one word, so x'y'"z" becomes xyz. $HOME and
// *.c stay as they are, since no shell is involved.
TEST(SplitShellWordsTest, GroupsQuotedWordsWithoutExpansion)
{
    EXPECT_THAT(SplitShellWords(R"(a  'b c' "d \"e\" \n" f\ g '' "" $HOME *.c x'y'"z")"),
                ElementsAre("a", "b c", "d \"e\" \\n", "f g", "", "", "$HOME", "*.c", "xyz"));
    EXPECT_THAT(SplitShellWords(" \t "), testing::IsEmpty());
    EXPECT_EQ(ErrorMessageOf([] { SplitShellWords("a 'b"); }), "Unterminated single quote in command parameters: a 'b");
    EXPECT_EQ(ErrorMessageOf([] { SplitShellWords("\"b"); }), "Unterminated double quote in command parameters: \"b");
}

// Sets PATH for one test and puts the old value back.
class TPathScope {
public:
    explicit TPathScope(const std::string& APath) : FOld(GetEnv("PATH")) { setenv("PATH", APath.c_str(), 1); }
    ~TPathScope() { setenv("PATH", FOld.c_str(), 1); }

private:
    // Read in the initializer list, before the constructor body overwrites PATH. The environment
    // belongs to the whole process, so without putting it back later tests would search the wrong
    // folders.
    std::string FOld;
};

TEST(FindFileFromSearchPathTest, FindsOnlyExecutableFilesOfExactlyThatName)
{
    TTempFolder folder;
    folder.Write("first/tool", "not executable");
    const std::string tool = folder.WriteProgram("second/tool", "true");
    const std::string exe = folder.WriteProgram("second/other.exe", "true");
    fs::create_directories(folder / "third/dir");
    // The first folder holds a tool that cannot be executed and must be passed over. Then come an
    // empty entry, a folder with a trailing slash that must not be doubled in the result, and one
    // whose "dir" is a folder and not a program.
    TPathScope path(folder / "first" + ":" + ":" + folder / "second/" + ":" + folder / "third");

    EXPECT_EQ(FindFileFromSearchPath("tool"), tool);
    EXPECT_EQ(FindFileFromSearchPath("\"tool\""), tool);
    EXPECT_EQ(FindFileFromSearchPath("other.exe"), exe);
    // No extension is tried: other.exe exists, but "other" does not find it.
    EXPECT_EQ(FindFileFromSearchPath("other"), "");
    EXPECT_EQ(FindFileFromSearchPath("dir"), "");
    EXPECT_EQ(FindFileFromSearchPath(""), "");
    EXPECT_EQ(FindFileFromSearchPath(tool), tool);
    EXPECT_EQ(FindFileFromSearchPath(folder / "first/tool"), "");
}

TEST(FindFileFromSearchPathTest, NameRelativeToTheCurrentFolderComesFirstAndAbsolute)
{
    TTempFolder folder;
    const std::string local = folder.WriteProgram("build/sh", "true");
    const fs::path before = fs::current_path();
    fs::current_path(folder.Path());
    const std::string found = FindFileFromSearchPath("build/sh");
    const std::string fromPath = FindFileFromSearchPath("sh");
    // Both results are collected first and the old current folder is restored before the checks,
    // because it is shared by the whole process.
    fs::current_path(before);
    EXPECT_EQ(found, local);
    EXPECT_TRUE(fs::path(fromPath).is_absolute()) << fromPath;
}

// A builder that keeps every log line.
class TLoggedBuilder : public TBuilder {
public:
    std::vector<std::string> Log;
    TLoggedBuilder()
    {
        // Lines at depth 0 are kept as they are, others get their depth in front, as in "1:text".
        // The callback captures this, so the object has to stay where it was built.
        SetOnAddProcessOutputLine([this](const std::string& ALine, int32_t ADepth) {
            Log.push_back(ADepth == 0 ? ALine : std::to_string(ADepth) + ":" + ALine);
        });
    }
    using TBuilder::HandleBuildTarget;
};

// PrintfFormat is placed between single quotes in a shell script, so it must not contain one. Its
// escapes are doubled in C++ so that printf in the script turns them into bytes. Lines leaves out
// the command line that Exec logs first.
struct TOutputCase {
    const char* Name;
    const char* PrintfFormat;
    std::vector<std::string> Lines;
};

class ExecOutputTest : public testing::TestWithParam<TOutputCase> {};

TEST_P(ExecOutputTest, CutsProgramOutputIntoLogLines)
{
    TTempFolder folder;
    const std::string program = folder.WriteProgram("print", std::string("printf '") + GetParam().PrintfFormat + "'");
    TLoggedBuilder builder;
    EXPECT_EQ(builder.Exec(program, ""), 0);
    ASSERT_FALSE(builder.Log.empty());
    // Exec puts quotes around a program given without them, and the space before the parameters
    // stays even when there are none.
    EXPECT_EQ(builder.Log.front(), "> \"" + program + "\" ");
    EXPECT_EQ(std::vector<std::string>(builder.Log.begin() + 1, builder.Log.end()), GetParam().Lines);
}

// CR LF, LF and CR alone each end a line, and what follows the last break is logged even if empty.
// So "\n\r\n\r" has three breaks and gives four empty lines, and no output at all gives one. Tab,
// byte 1 and byte 0xFF are dropped while 0xE4 is kept. Its literal is split in two because the
// following e would be read as another hex digit.
INSTANTIATE_TEST_SUITE_P(
    Output, ExecOutputTest,
    testing::Values(TOutputCase {"CrLf", "one\\r\\ntwo\\r\\n", {"one", "two", ""}},
                    TOutputCase {"Lf", "one\\ntwo\\n", {"one", "two", ""}},
                    TOutputCase {"CrAlone", "one\\rtwo", {"one", "two"}},
                    TOutputCase {"BlankLines", "\\n\\r\\n\\r", {"", "", "", ""}},
                    TOutputCase {"ControlBytesDropped", "a\\tb\\001c\\377d\\344e", {"abcd\xe4" "e"}},
                    TOutputCase {"Nothing", "", {""}}),
    [](const testing::TestParamInfo<TOutputCase>& AInfo) { return std::string(AInfo.param.Name); });

TEST(ExecTest, RunsFoundProgramWithWordsAsArgumentsAndReturnsItsExitCode)
{
    TTempFolder folder;
    const std::string program =
        folder.WriteProgram("my tools/args", "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done\necho err >&2\nexit 3");
    TLoggedBuilder builder;
    // The script prints each argument in brackets, which shows the word borders: the quotes are
    // gone, the double space is kept, and $HOME and * arrive unexpanded. The log also receives
    // what the script writes to its error output.
    const std::string params = "one \"two  three\" 'four' $HOME *";
    EXPECT_EQ(builder.Exec("\"" + program + "\"", params), 3);
    EXPECT_THAT(builder.Log, ElementsAre("> \"" + program + "\" " + params, "[one]", "[two  three]", "[four]",
                                         "[$HOME]", "[*]", "err", ""));
}

TEST(ExecTest, InputIsEmptyAndSignalsGiveAnExitCode)
{
    TTempFolder folder;
    TLoggedBuilder builder;
    // cat ends at once only because its input is empty; with an inherited terminal it would wait
    // forever.
    EXPECT_EQ(builder.Exec(folder.WriteProgram("reader", "cat; echo done"), ""), 0);
    EXPECT_EQ(builder.Log.back(), "");
    EXPECT_EQ(builder.Log[builder.Log.size() - 2], "done");
    // A program ended by a signal reports 128 plus the signal number, as shells do, so signal 9
    // gives 137.
    EXPECT_EQ(builder.Exec(folder.WriteProgram("killed", "kill -9 $$"), ""), 128 + 9);
}

TEST(ExecTest, MissingOrUnstartableProgramsRaise)
{
    TTempFolder folder;
    TLoggedBuilder builder;
    EXPECT_EQ(ErrorMessageOf([&] { builder.Exec("\"no such program\"", "x"); }), "\"no such program\" not found.");
    EXPECT_EQ(ErrorMessageOf([&] { builder.Exec(folder.Write("plain", "#!/bin/sh\n"), ""); }),
              folder / "plain not found.");
    // The file has execute permission and the first bytes of an ELF binary but no valid content,
    // so it is found and then fails to start. That is a different error from "not found".
    const std::string garbage = folder.Write("garbage", "\x7f" "ELF no");
    fs::permissions(garbage, fs::perms::owner_all);
    EXPECT_THAT(ErrorMessageOf([&] { builder.Exec(garbage, ""); }), testing::StartsWith("Cannot start " + garbage));
    EXPECT_TRUE(builder.Log.size() <= 1);
}

// The failing program does not stop the target "out", because its next command still creates the
// file. The target "bad" stops the run, since text follows the closing quote and the command
// cannot be split.
TEST(BuilderTest, RunsCommandsWhateverTheirExitCodeAndStopsOnUnsplittableOnes)
{
    TTempFolder folder;
    folder.WriteProgram("fails", "echo failing; exit 1");
    folder.Write("build.script", "out:\n\t./fails\n\ttouch out\n\nbad:\n\t\"./fails\"x\n");
    TLoggedBuilder builder;
    builder.SetWorkDirectory(folder.Path());
    EXPECT_FALSE(builder.RunScriptFromFile("build.script"));
    EXPECT_TRUE(folder.Exists("out"));
    EXPECT_EQ(builder.GetError(), "Could not split \"./fails\"x to command/executable and its parameters.");
    // Cuts off the start and end banners that RunScriptFromFile puts around the log.
    std::vector<std::string> middle(builder.Log.begin() + 1, builder.Log.end() - 1);
    EXPECT_THAT(middle, ElementsAre("> \"" + folder / "fails\" ", "failing", "", testing::StartsWith("> \""), "",
                                    "*** Error: could not execute command \"./fails\"x for target bad ***"));
}

} // namespace
