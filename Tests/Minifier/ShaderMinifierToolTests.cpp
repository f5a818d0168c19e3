// The shader_minifier program: its command line, where it writes, and how it fails.

#include "Support/TestSupport.h"
#include "UGlslMinifier.h"
#include "UGlslMinifyCommand.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

namespace {

// The tests look for what becomes of this text: time turns into z, color into y and 0.50 into .5,
// so changing a name or number here breaks the strings they expect.
const char* const SHADER = "#version 330\n// a comment\nuniform float time;\nout vec4 color;\n"
                           "void main() { color = vec4(time * 0.50); }\n";

class GlslMinifyTool : public ::testing::Test {
protected:
    // The program runs inside FFolder, so relative names such as scene.frag or kept.h in the
    // arguments mean files that FFolder.Read and FFolder.Exists find again.
    TProgramRun Run(const std::vector<std::string>& AArguments)
    {
        return RunProgram(ProgramPath("Tools/ShaderMinifier/shader_minifier"), AArguments, FFolder.Path());
    }
    // Built by the library with default options, so it only matches runs that pass no option
    // changing the shader. AOutputName matters because the include guard is made from it.
    std::string ExpectedHeader(const std::string& AOutputName) const
    {
        return FormatCVariablesHeader(MinifyGlsl(SHADER), "scene.frag", AOutputName);
    }

    // FFolder must stay declared before FInput: members are initialized in this order, and the
    // initializer of FInput already writes into the folder.
    TTempFolder FFolder;
    std::string FInput = FFolder.Write("scene.frag", SHADER);
};

} // namespace

TEST_F(GlslMinifyTool, WritesShaderCodeHByDefaultAndStandardOutputOnRequest)
{
    TProgramRun run = Run({"scene.frag"});
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    // Error messages also arrive in Output, as the failure tests show, so an empty one means that
    // the program printed no complaint either.
    EXPECT_EQ(run.Output, "");
    const std::string header = FFolder.Read("shader_code.h");
    EXPECT_EQ(header, ExpectedHeader("shader_code.h"));
    EXPECT_THAT(header, StartsWith("// Generated with shader_minifier"));
    // The guard comes from the output name (shader_code.h gives SHADER_CODE_H_) and the variable
    // from the input name (scene.frag gives scene_frag). The VAR_ lines carry the new names of the
    // two externals.
    EXPECT_THAT(header, HasSubstr("#ifndef SHADER_CODE_H_\n# define SHADER_CODE_H_\n# define VAR_color \"y\"\n"
                                  "# define VAR_time \"z\"\n\nconst char *scene_frag =\n \"#version 330\\n\"\n"));

    // The file of the first run has to go, or the last check could not tell whether "-o -" created
    // one.
    std::filesystem::remove(FFolder / "shader_code.h");
    run = Run({"--format", "c-variables", "-o", "-", "scene.frag"});
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    // Standard output has no file name, so the guard is still the one of shader_code.h.
    EXPECT_EQ(run.Output, ExpectedHeader("shader_code.h"));
    EXPECT_FALSE(FFolder.Exists("shader_code.h"));
}

TEST_F(GlslMinifyTool, OptionsReachTheMinifier)
{
    TProgramRun run = Run({"--preserve-externals", "-o", "kept.h", FInput});
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    // VAR_ lines belong to renamed externals, so keeping the external names must leave none.
    EXPECT_THAT(FFolder.Read("kept.h"), Not(HasSubstr("VAR_")));
    EXPECT_THAT(FFolder.Read("kept.h"), HasSubstr("\"uniform float time;\""));

    // The format is given with an equals sign here and as a separate argument in the test above;
    // both spellings have to work.
    run = Run({"--no-renaming", "--format=c-variables", "-o", "plain.h", FInput});
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_THAT(FFolder.Read("plain.h"), HasSubstr("\"color=vec4(time*.5);\""));

    // x is set and then multiplied. By default the two statements stay apart, with wave already
    // inlined as cos(z*3.); aggressive inlining folds them into one initializer.
    FFolder.Write("product.frag", "#version 330\nuniform float t;\nout vec4 c;\n"
                                  "float wave(float v) { return cos(v * 3.0); }\n"
                                  "void main() { float x = sin(t); x *= wave(t); c = vec4(x, x, 0.0, 1.0); }\n");
    run = Run({"-o", "-", "product.frag"});
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_THAT(run.Output, HasSubstr("\"float a=sin(z);\"\n \"a*=cos(z*3.);\""));
    run = Run({"--aggressive-inlining", "-o", "-", "product.frag"});
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_THAT(run.Output, HasSubstr("\"float a=sin(z)*cos(z*3.);\""));

    // y is declared after another statement. Moving declarations puts its new name b beside a in
    // one float declaration and leaves b=cos(z); as a plain assignment.
    FFolder.Write("later.frag", "#version 330\nuniform float t;\nout vec4 c;\n"
                                "void main() { float x = sin(t); c = vec4(x); float y = cos(t); c += vec4(y * x, y, 0.0, 1.0); }\n");
    run = Run({"--move-declarations", "-o", "-", "later.frag"});
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_THAT(run.Output, HasSubstr("\"float a=sin(z),b;\""));
    EXPECT_THAT(run.Output, HasSubstr("\"b=cos(z);\""));

    run = Run({"-v", "-o", "verbose.h", FInput});
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_THAT(run.Output, HasSubstr("bytes ->"));
    EXPECT_THAT(run.Output, HasSubstr("renamed time -> z (external)"));
    // The report goes to the program's output only; the header is the same as without -v.
    EXPECT_EQ(FFolder.Read("verbose.h"), ExpectedHeader("verbose.h"));
}

TEST_F(GlslMinifyTool, NoRenamingListKeepsTheFunctionsAHostCalls)
{
    FFolder.Write("entries.glsl", "uniform float iTime;\nfloat helperFunction(float x) { return x * iTime; }\n"
                                  "void otherEntry(out vec4 c) { c = vec4(helperFunction(2.0)); }\n"
                                  "void mainImage(out vec4 c, in vec2 p) { c = vec4(p, 0.0, 1.0); }\n");
    // The blank after the comma is deliberate: names in the list may have spaces around them.
    TProgramRun run = Run({"--no-renaming-list", "otherEntry, helperFunction", "-o", "-", "entries.glsl"});
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_THAT(run.Output, HasSubstr("\"float helperFunction(float "));
    EXPECT_THAT(run.Output, HasSubstr("\"void otherEntry(out vec4 "));
    EXPECT_THAT(run.Output, HasSubstr("\"void mainImage(out vec4 "));

    // Without the list only mainImage is called by the host: the rest is never called.
    run = Run({"--no-renaming-list=", "-o", "-", "entries.glsl"});
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_THAT(run.Output, Not(HasSubstr("otherEntry")));
    EXPECT_THAT(run.Output, Not(HasSubstr("helperFunction")));

    // main passes, but 2nd starts with a digit and cannot be a GLSL identifier. This counts as a
    // usage error, hence exit code 2.
    run = Run({"--no-renaming-list", "main,2nd", "entries.glsl"});
    EXPECT_EQ(run.ExitCode, 2);
    EXPECT_THAT(run.Output, HasSubstr("\"2nd\" in --no-renaming-list is not a name"));
}

// Exit code 2 stands for a wrong command line and comes with the usage text; the next test expects
// 1 when reading, minifying or writing fails.
TEST_F(GlslMinifyTool, HelpAndUsageErrors)
{
    TProgramRun help = Run({"--help"});
    EXPECT_EQ(help.ExitCode, 0);
    EXPECT_THAT(help.Output, StartsWith("Usage: shader_minifier [-o OUTPUT]"));

    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{}, "no input file given"},
        {{"--bogus", "scene.frag"}, "unknown option \"--bogus\""},
        {{"-x", "scene.frag"}, "unknown option \"-x\""},
        {{"scene.frag", "-o"}, "option -o needs a value"},
        {{"scene.frag", "other.frag"}, "only one input file can be given"},
        {{"--format", "js", "scene.frag"}, "unsupported format \"js\""},
    };
    for (const auto& [arguments, message] : cases) {
        TProgramRun run = Run(arguments);
        EXPECT_EQ(run.ExitCode, 2) << message;
        EXPECT_THAT(run.Output, HasSubstr(message));
        EXPECT_THAT(run.Output, HasSubstr("Usage: shader_minifier"));
    }
    // Most cases name the readable scene.frag, so a program that started work before checking all
    // its arguments would have left this file behind.
    EXPECT_FALSE(FFolder.Exists("shader_code.h"));
}

TEST_F(GlslMinifyTool, FailuresLeaveTheOutputAlone)
{
    // Unreadable input: no output file appears.
    TProgramRun run = Run({"missing.frag"});
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_THAT(run.Output, HasSubstr("missing.frag"));
    EXPECT_FALSE(FFolder.Exists("shader_code.h"));

    // A shader it cannot read: the old header stays as it was.
    FFolder.Write("broken.frag", "void main() {\n  /* never closed\n}\n");
    FFolder.Write("shader_code.h", "previous header\n");
    run = Run({"broken.frag"});
    EXPECT_EQ(run.ExitCode, 1);
    // The line reported is the one where the comment opens, not the end of the text where its
    // absence is noticed.
    EXPECT_THAT(run.Output, HasSubstr("shader_minifier: broken.frag: line 2: unterminated comment"));
    EXPECT_EQ(FFolder.Read("shader_code.h"), "previous header\n");

    // An output that cannot be written.
    run = Run({"-o", "no/such/folder/out.h", "scene.frag"});
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_THAT(run.Output, HasSubstr("out.h"));
}

TEST_F(GlslMinifyTool, WritesIntoPipesAndThroughLinksInsteadOfReplacingThem)
{
    // A named pipe stands for every output that is no plain file (/dev/null too): the
    // header goes into it and the pipe stays a pipe.
    const std::string pipe = FFolder / "pipe.h";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    // Opening a pipe for writing blocks until somebody reads it, so the reader must exist before
    // the program runs. O_NONBLOCK lets this open return although there is no writer yet.
    int reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    TProgramRun run = Run({"-o", "pipe.h", "scene.frag"});
    std::string received;
    char buffer[4096];
    // Reading starts only after the program has ended, so the header must fit into the pipe's
    // buffer. The loop stops at 0, when the pipe is drained and has no writer, or at an error.
    for (ssize_t count; (count = read(reader, buffer, sizeof buffer)) > 0;)
        received.append(buffer, count);
    close(reader);
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_EQ(received, ExpectedHeader("pipe.h"));
    EXPECT_TRUE(std::filesystem::is_fifo(pipe));

    // A symbolic link stays a link; the file it points to gets the header.
    FFolder.Write("real/target.h", "old header\n");
    // A relative link target is resolved from the folder that holds the link, not from the current
    // folder of the test.
    std::filesystem::create_symlink("real/target.h", FFolder / "link.h");
    run = Run({"-o", "link.h", "scene.frag"});
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_TRUE(std::filesystem::is_symlink(FFolder / "link.h"));
    // The guard follows the name given on the command line, link.h, and not the file behind the
    // link.
    EXPECT_EQ(FFolder.Read("real/target.h"), ExpectedHeader("link.h"));
}
