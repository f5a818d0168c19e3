/*
 * Checks how a line of process output gets its colour and whether it names a place in a file, how
 * such lines are indented, and how the call of the external editor is put together. A table drives
 * the line checks: a line is classified, its class is turned into a colour, and the same line is
 * searched for a file name and row. The editor test changes PATH and the current folder of the
 * whole process and puts them back once its calls are made.
 */
#include "Model/UExternalTextEditor.h"
#include "Model/UProcessOutputLines.h"
#include "Support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

constexpr TRgbColour LightBlue{128, 128, 255};
constexpr TRgbColour Red{255, 0, 0};
constexpr TRgbColour Green{0, 160, 0};
constexpr TRgbColour Amber{175, 128, 0};
constexpr TRgbColour Silver{192, 192, 192};

// Where several words match, the order of the tests decides: "Build error. Success otherwise" is
// red, "SUCCESSFUL with a warning" is green. Colour and reference are independent: "main.glsl:7:3:
// error" is silver and still gives row 7. FileName and Row count only when IsReference is true.
struct TLineCase {
    const char* Line;
    TRgbColour Colour;
    bool IsReference;
    const char* FileName;
    int32_t Row;
};

// The log's own examples, plus each error fragment and the order of the tests.
const TLineCase LineCases[] = {
    {"> nasm -f win32 x.asm", LightBlue, false, "", 0},
    {"x.asm:12: error: label expected", Red, true, "x.asm", 12},
    {"Success! Shader reloaded without any warnings.", Green, false, "", 0},
    {"Warning: value truncated", Amber, false, "", 0},
    {"Done", Silver, false, "", 0},
    {"main.glsl:7:3: error", Silver, true, "main.glsl", 7},
    {"C:\\x\\y.asm:12: error", Silver, true, "C", 0},
    {"Error: could not build x", Red, false, "", 0},
    {"> echo error: in a command echo", LightBlue, false, "", 0},
    {">no blank after the sign: ERROR!", Red, false, "", 0},
    {"a fatal Error here", Red, false, "", 0},
    {"ld: cannot find -lfoo", Red, false, "", 0},
    {"Build error. Success otherwise", Red, false, "", 0},
    {"open: Cannot open file", Red, false, "", 0},
    {"SUCCESSFUL with a warning", Green, false, "", 0},
    {"3 WARNINGS", Amber, false, "", 0},
    {"error", Silver, false, "", 0},
    {"::a:::b::c::", Silver, true, "a", 0},
    {"my file.c:  42 :x", Silver, true, "my file.c", 0},
    {"src/m.c:-3:x", Silver, true, "src/m.c", -3},
    {"a:b", Silver, false, "", 0},
    {"", Silver, false, "", 0},
};

TEST(ProcessOutputLinesTest, ColourAndFileReferenceOfEachLine)
{
    for (const TLineCase& c : LineCases) {
        SCOPED_TRACE(c.Line);
        EXPECT_EQ(ProcessOutputLineColour(ClassifyProcessOutputLine(c.Line)), c.Colour);
        // Marker values show that both outputs keep what they held when the line is no reference.
        std::string fileName = "untouched";
        int32_t row = -99;
        EXPECT_EQ(LooksLikeReferenceToTextFile(c.Line, fileName, row), c.IsReference);
        EXPECT_EQ(fileName, c.IsReference ? c.FileName : "untouched");
        EXPECT_EQ(row, c.IsReference ? c.Row : -99);
    }
}

TEST(ProcessOutputLinesTest, IndentIsFourBlanksPerLevel)
{
    EXPECT_EQ(IndentProcessOutputLine("x", 0), "x");
    EXPECT_EQ(IndentProcessOutputLine("x", -1), "x");
    EXPECT_EQ(IndentProcessOutputLine("x", 2), "        x");
}

TEST(ExternalTextEditorTest, FindsSciteAlongPathOnlyAndPassesFileAndLine)
{
    TTempFolder folder;
    folder.WriteProgram("bin/scite", "exit 0");
    folder.WriteProgram("cwd/scite", "exit 0");
    folder.Write("notexec/scite", "not a program");
    // Copied into a string before setenv, which may invalidate what getenv returned.
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";

    // The scite in the first folder is not executable, so the search has to go on to bin.
    setenv("PATH", (folder / "notexec:" + folder / "bin").c_str(), 1);
    TExternalTextEditorCall call = ExternalTextEditorCall("/project/", "x.asm", 12);
    EXPECT_EQ(call.Program, folder / "bin/scite");
    EXPECT_EQ(call.Arguments, (std::vector<std::string>{"x.asm", "-goto:12"}));
    EXPECT_EQ(call.WorkFolder, "/project/");

    // A program in the current folder is never taken for the editor.
    const std::string oldFolder = std::filesystem::current_path();
    std::filesystem::current_path(folder / "cwd");
    setenv("PATH", (folder / "notexec").c_str(), 1);
    EXPECT_EQ(ExternalTextEditorCall("/project/", "x.asm", 12).Program, "");
    std::filesystem::current_path(oldFolder);
    setenv("PATH", oldPath.c_str(), 1);

    // The message for a missing editor has to classify as an error to get that class's colour.
    EXPECT_EQ(ClassifyProcessOutputLine(ExternalTextEditorMissingMessage("x.asm", 12)),
              TProcessOutputLineClass::Error);
}

} // namespace
