// GlslTidy and GlslBake end to end: the built programs on real files.

#include "Support/TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

using ::testing::HasSubstr;
using ::testing::UnorderedElementsAreArray;

namespace {

// The exit code starts at -1, so a result that was not filled in does not look like success.
struct TToolRun {
    int ExitCode = -1;
    std::string Output; // standard output
    std::string Errors; // standard error
};

// Runs the tool with its work folder in AFolder and its two output streams apart.
class GlslToolTest : public ::testing::Test {
protected:
    TToolRun Run(const std::string& ATool, const std::vector<std::string>& AArguments)
    {
        // exec replaces the shell with the tool, so the exit code comes straight from the tool.
        // Quoting each part keeps blanks and shell characters in paths and arguments intact.
        std::string command = "exec " + ShellQuote(ProgramPath("Tools/" + ATool));
        for (const auto& argument : AArguments)
            command += " " + ShellQuote(argument);
        // The shell sends standard error to a file in the second folder. In the work folder that
        // file would turn up in Files() and break the checks on what the tool wrote. Each run
        // overwrites it, so a test can call Run several times.
        command += " 2>" + ShellQuote(FScratch / "stderr");
        TProgramRun run = RunProgram("/bin/sh", {"-c", command}, FFolder.Path());
        return {run.ExitCode, run.Output, FScratch.Read("stderr")};
    }

    // Names of the files in the work folder: shows that nothing else was written.
    std::vector<std::string> Files() const
    {
        std::vector<std::string> names;
        // The order of directory entries is unspecified, so callers compare the names without
        // regard to order. Subfolders are not entered.
        for (const auto& entry : std::filesystem::directory_iterator(FFolder.Path()))
            names.push_back(entry.path().filename().string());
        return names;
    }

    TTempFolder FFolder;
    TTempFolder FScratch;
};

// Spells out a run of blanks by its length, so that expected lines show how many bytes were
// blanked.
std::string Blanks(size_t ACount)
{
    return std::string(ACount, ' ');
}

// A current minifier header with three renamings, a version line and a main function.
const std::string HEADER = "/* File generated with Shader Minifier 1.3.6\r\n"
                           " * http://www.ctrl-alt-test.fr\r\n"
                           " */\r\n"
                           "#ifndef SHADER_MINIFIER_HEADER\r\n"
                           "# define SHADER_MINIFIER_HEADER\r\n"
                           "# define VAR_mouse \"m\"\r\n"
                           "# define VAR_resolution \"f\"\r\n"
                           "# define VAR_time \"v\"\r\n"
                           "#endif\r\n"
                           "\r\n"
                           "// shader.glsl\r\n"
                           "const char *shader_glsl =\r\n"
                           " \"#version 130\\n\"\r\n"
                           " \"uniform float v;\"\r\n"
                           " \"void main(){}\";\r\n";

const std::string BROKEN_HEADER = "# define VAR_time \"v\"\n"
                                  "\"#version 130\\n\"\n"
                                  "\"void main(){\n"
                                  "\"}\"\n";

using GlslTidyTest = GlslToolTest;

// Comments, tabs and bytes outside printable ASCII turn into blanks one byte at a time, so later
// code keeps its column. "precision mediump float;" leaves an empty line, which keeps the line
// count, but the spelling with two blanks stays. Line ends become a single line feed, and the last
// line gains one.
TEST_F(GlslTidyTest, CleansSourceKeepingEveryLineAndColumn)
{
    FFolder.Write("shader.glsl", "#version 130\r\n"
                                 "\t\tprecision mediump float; // for GLES\r\n"
                                 "precision highp float;\t\r\n"
                                 "precision  mediump float;\r\n"
                                 "uniform float time; /* seconds\r\n"
                                 "   since start */ uniform vec2 r;\r\n"
                                 "// \xc3\xa4 comment\r\n"
                                 "float a\t= 1.0; // \xc3\xa4\r\n"
                                 "vec3 c = vec3(0); \xe2\x82\xac\x7f\x01\r\n"
                                 "\r\n"
                                 "void main(){}");

    TToolRun run = Run("GlslTidy", {"shader.glsl", "tidy.glsl"});

    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(run.Output, "Wrote the text lines from shader.glsl to tidy.glsl without processing.\n");
    EXPECT_EQ(run.Errors, "");
    EXPECT_EQ(FFolder.Read("tidy.glsl"), "#version 130\n"
                                         "\n"
                                         "precision highp float; \n"
                                         "precision  mediump float;\n"
                                         "uniform float time;" + Blanks(11) + "\n" +
                                         Blanks(18) + "uniform vec2 r;\n" +
                                         Blanks(13) + "\n"
                                         "float a = 1.0;" + Blanks(6) + "\n"
                                         "vec3 c = vec3(0);" + Blanks(6) + "\n"
                                         "\n"
                                         "void main(){}\n");
}

TEST_F(GlslTidyTest, WritesTheHeadersShaderTextByteForByte)
{
    // The upper-case extension still selects header handling.
    FFolder.Write("shader.H", HEADER);

    TToolRun run = Run("GlslTidy", {"shader.H", "out.glsl"});

    EXPECT_EQ(run.ExitCode, 0);
    // The line break written as \n in the literal comes out as carriage return and line feed: 14
    // bytes for the version line, 16 for the uniform and 13 for main make 43.
    EXPECT_EQ(run.Output, "Wrote 43 bytes to out.glsl.\n");
    EXPECT_EQ(FFolder.Read("out.glsl"), "#version 130\r\nuniform float v;void main(){}");
}

TEST_F(GlslTidyTest, HeaderWithoutLiteralsGivesAnEmptyFile)
{
    // The VAR_ line has no quote, so it yields neither text nor an error.
    FFolder.Write("shader.h", "#ifndef X\n# define VAR_time\n#endif\n");
    FFolder.Write("out.glsl", "old contents");

    TToolRun run = Run("GlslTidy", {"shader.h", "out.glsl", "ignored"});

    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(run.Output, "Wrote 0 bytes to out.glsl.\n");
    // The old contents are gone: an empty result still replaces the file.
    EXPECT_EQ(FFolder.Read("out.glsl"), "");
    EXPECT_THAT(Files(), UnorderedElementsAreArray({"shader.h", "out.glsl"}));
}

TEST_F(GlslTidyTest, FewerThanTwoArgumentsPrintUsageAndTouchNothing)
{
    FFolder.Write("shader.glsl", "void main(){}\n");
    // The first element names its type because the list's element type is deduced from it; the
    // bare braces after it could not supply one. The two rounds pass no argument and one argument.
    for (const std::vector<std::string>& arguments : {std::vector<std::string> {}, {"shader.glsl"}}) {
        TToolRun run = Run("GlslTidy", arguments);
        // Printing the usage counts as success, and it goes to standard output, so a calling
        // script cannot tell this from a finished run by the exit code.
        EXPECT_EQ(run.ExitCode, 0);
        EXPECT_EQ(run.Output, "Usage: GlslTidy <input file> <shader text output file>\n");
        EXPECT_EQ(run.Errors, "");
    }
    EXPECT_THAT(Files(), UnorderedElementsAreArray({"shader.glsl"}));
}

// Each failure ends with exit code 1 and an empty standard output, since the "Wrote" message is
// printed after a successful write. The first two runs name an existing output file, which shows
// that the input is read and parsed before the output is opened.
TEST_F(GlslTidyTest, ErrorsPrintTheirMessageAndLeaveTheOutputAlone)
{
    FFolder.Write("broken.h", BROKEN_HEADER);
    FFolder.Write("shader.glsl", "void main(){}\n");
    FFolder.Write("out.glsl", "old contents");

    TToolRun missingQuote = Run("GlslTidy", {"broken.h", "out.glsl"});
    EXPECT_EQ(missingQuote.ExitCode, 1);
    EXPECT_EQ(missingQuote.Output, "");
    EXPECT_EQ(missingQuote.Errors, "Error: ending quote missing on shader source line 2\n");

    TToolRun missingInput = Run("GlslTidy", {"missing.glsl", "out.glsl"});
    EXPECT_EQ(missingInput.ExitCode, 1);
    EXPECT_EQ(missingInput.Output, "");
    // Only the quoted file name is checked, leaving the rest of the wording free.
    EXPECT_THAT(missingInput.Errors, HasSubstr("\"missing.glsl\""));

    TToolRun unwritable = Run("GlslTidy", {"shader.glsl", "no/such/folder/out.glsl"});
    EXPECT_EQ(unwritable.ExitCode, 1);
    EXPECT_EQ(unwritable.Output, "");
    EXPECT_THAT(unwritable.Errors, HasSubstr("\"no/such/folder/out.glsl\""));

    EXPECT_EQ(FFolder.Read("out.glsl"), "old contents");
    EXPECT_THAT(Files(), UnorderedElementsAreArray({"broken.h", "shader.glsl", "out.glsl"}));
}

using GlslBakeTest = GlslToolTest;

// Unlike GlslTidy, this tool keeps \n as the two characters backslash and n. The size is 43 bytes
// in both cases, because the escape is as long as the carriage return and line feed it stands for,
// so only the file contents tell the two apart.
TEST_F(GlslBakeTest, HeaderGivesLiteralTextAndRenamings)
{
    FFolder.Write("shader.h", HEADER);

    TToolRun run = Run("GlslBake", {"shader.h", "out.txt", "vars.txt", "ignored"});

    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(run.Output, "Wrote 43 bytes to out.txt.\n"
                          "Wrote 3 variable substitutions vars.txt.\n");
    EXPECT_EQ(run.Errors, "");
    EXPECT_EQ(FFolder.Read("out.txt"), "#version 130\\nuniform float v;void main(){}");
    // Each renaming loses its VAR_ prefix, and its double quotes become single ones: VAR_mouse "m"
    // gives mouse='m'.
    EXPECT_EQ(FFolder.Read("vars.txt"), "mouse='m'\nresolution='f'\ntime='v'\n");
}

TEST_F(GlslBakeTest, OldHeadersKeepTheirUpperCaseNames)
{
    FFolder.Write("shader.h", "# define VAR_TIME \"f\"\n"
                              "# define VAR_RESOLUTION \"r\"\n"
                              "const char shader_frag[] = \"\"\n"
                              "\t\"void main(){}\"\n");

    TToolRun run = Run("GlslBake", {"shader.h", "out.txt", "vars.txt"});

    EXPECT_EQ(run.ExitCode, 0);
    // The empty literal on the declaration line adds nothing, so the 13 bytes are "void main(){}"
    // alone.
    EXPECT_EQ(run.Output, "Wrote 13 bytes to out.txt.\n"
                          "Wrote 2 variable substitutions vars.txt.\n");
    EXPECT_EQ(FFolder.Read("vars.txt"), "TIME='f'\nRESOLUTION='r'\n");
}

TEST_F(GlslBakeTest, HeaderWithoutThirdArgumentWritesOnlyTheText)
{
    FFolder.Write("shader.h", HEADER);

    TToolRun run = Run("GlslBake", {"shader.h", "out.txt"});

    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(run.Output, "Wrote 43 bytes to out.txt.\n");
    // Without a third argument the renamings go nowhere: no file and no message.
    EXPECT_THAT(Files(), UnorderedElementsAreArray({"shader.h", "out.txt"}));
}

// Here comments, tabs, precision lines and non-ASCII bytes all survive, in contrast to GlslTidy.
// Line ends are still unified, and the last line "x" gains a line feed.
TEST_F(GlslBakeTest, OtherInputIsCopiedLineByLineWithAnEmptyRenamingFile)
{
    FFolder.Write("shader.glsl", "// time\r\n\tprecision mediump float;\r\nvoid main(){} \xc3\xa4\r\n\r\nx");
    FFolder.Write("vars.txt", "old='x'\n");

    TToolRun run = Run("GlslBake", {"shader.glsl", "out.glsl", "vars.txt"});

    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(run.Output, "Wrote the text lines from shader.glsl to out.glsl without processing.\n"
                          "Wrote 0 variable substitutions vars.txt.\n");
    EXPECT_EQ(FFolder.Read("out.glsl"), "// time\n\tprecision mediump float;\nvoid main(){} \xc3\xa4\n\nx\n");
    // The renaming file is rewritten even though there is nothing to list, so no stale names from
    // an earlier run remain.
    EXPECT_EQ(FFolder.Read("vars.txt"), "");
}

TEST_F(GlslBakeTest, FewerThanTwoArgumentsPrintUsageAndTouchNothing)
{
    FFolder.Write("shader.h", HEADER);
    for (const std::vector<std::string>& arguments : {std::vector<std::string> {}, {"shader.h"}}) {
        TToolRun run = Run("GlslBake", arguments);
        EXPECT_EQ(run.ExitCode, 0);
        EXPECT_EQ(run.Output,
                  "Usage: GlslBake <input file> <shader text output file> [variable names output file]\n");
        EXPECT_EQ(run.Errors, "");
    }
    EXPECT_THAT(Files(), UnorderedElementsAreArray({"shader.h"}));
}

// Both outputs exist beforehand with old contents. Finding them unchanged shows that the header is
// parsed completely before either file is touched.
TEST_F(GlslBakeTest, ErrorsPrintTheirMessageAndWriteNeitherFile)
{
    FFolder.Write("broken.h", BROKEN_HEADER);
    FFolder.Write("out.txt", "old text");
    FFolder.Write("vars.txt", "old='x'\n");

    TToolRun missingQuote = Run("GlslBake", {"broken.h", "out.txt", "vars.txt"});
    EXPECT_EQ(missingQuote.ExitCode, 1);
    EXPECT_EQ(missingQuote.Output, "");
    EXPECT_EQ(missingQuote.Errors, "Error: ending quote missing on shader source line 2\n");

    TToolRun missingInput = Run("GlslBake", {"missing.h", "out.txt", "vars.txt"});
    EXPECT_EQ(missingInput.ExitCode, 1);
    EXPECT_EQ(missingInput.Output, "");
    EXPECT_THAT(missingInput.Errors, HasSubstr("\"missing.h\""));

    EXPECT_EQ(FFolder.Read("out.txt"), "old text");
    EXPECT_EQ(FFolder.Read("vars.txt"), "old='x'\n");
    EXPECT_THAT(Files(), UnorderedElementsAreArray({"broken.h", "out.txt", "vars.txt"}));
}

// The text is written first and is not taken back when the second file fails. A caller that sees
// exit code 1 may therefore find a new text file without matching renamings.
TEST_F(GlslBakeTest, UnwritableRenamingFileFailsAfterTheTextIsWritten)
{
    FFolder.Write("shader.h", HEADER);

    TToolRun run = Run("GlslBake", {"shader.h", "out.txt", "no/such/folder/vars.txt"});

    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_EQ(run.Output, "Wrote 43 bytes to out.txt.\n");
    EXPECT_THAT(run.Errors, HasSubstr("\"no/such/folder/vars.txt\""));
    EXPECT_THAT(Files(), UnorderedElementsAreArray({"shader.h", "out.txt"}));
}

} // namespace
