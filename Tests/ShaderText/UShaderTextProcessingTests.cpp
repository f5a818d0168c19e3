/*
 * Checks the text functions behind shader headers: blanking C comments in place, turning \n
 * escapes into line breaks, recognising header file names, and gathering shader text and renamings
 * from a header's lines. The header tests cover the whole path, where comments are blanked first
 * and each line is then taken as a renaming, a string literal or neither. Lines, text and names
 * are the caller's own variables, so the tests also check what is left in them, even after an
 * error.
 */
#include "Common/UExceptions.h"
#include "ShaderText/UShaderTextProcessing.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Name also becomes the last part of the test's name, so it must be unique in the table and made
// of letters and digits.
struct TCommentCase {
    const char* Name;
    TStringLines Lines;
    TStringLines Expected;
};

// Test names show the case's name rather than its bytes.
void PrintTo(const TCommentCase& ACase, std::ostream* AStream)
{
    *AStream << ACase.Name;
}

class RemoveCCommentsTest : public ::testing::TestWithParam<TCommentCase> {};

TEST_P(RemoveCCommentsTest, BlanksCommentsAndKeepsEveryColumn)
{
    // The parameter is const and RemoveCComments edits its argument, so the test works on a copy.
    TStringLines lines = GetParam().Lines;
    RemoveCComments(lines);
    EXPECT_EQ(lines, GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(
    ShaderText, RemoveCCommentsTest,
    ::testing::Values(
        TCommentCase {"LineCommentAfterCode", {"float a; // time", "b"}, {"float a;        ", "b"}},
        TCommentCase {"BlockOverThreeLines", {"a /* one", "two", "three */ b"}, {"a       ", "   ", "         b"}},
        TCommentCase {"OpenerAsLastTwoCharacters", {"x = 1; /*", "y;", "*/ z;"}, {"x = 1;   ", "  ", "   z;"}},
        TCommentCase {"SeveralBlocksOnOneLine", {"a/*b*/c/**/d"}, {"a     c    d"}},
        TCommentCase {"CloserNeedsItsOwnStar", {"/*/ x */y"}, {"        y"}},
        TCommentCase {"UnterminatedBlockRunsToTheEnd", {"a /* b", "c", ""}, {"a     ", " ", ""}},
        TCommentCase {"LineCommentInsideBlockHasNoEffect", {"/* a // b */ c"}, {"             c"}},
        TCommentCase {"BlockOpenerInsideLineCommentHasNoEffect", {"a // b /* c", "d"}, {"a          ", "d"}},
        TCommentCase {"OpenerSplitOverTwoLinesIsNoComment", {"a /", "* b */ c"}, {"a /", "* b */ c"}},
        TCommentCase {"StrayCloserStays", {"a */ b"}, {"a */ b"}},
        TCommentCase {"StringLiteralsAreNotSpecial", {"\"http://x\" y"}, {"\"http:      "}},
        TCommentCase {"TabsInsideCommentsBecomeBlanks", {"a\t/*\t*/\tb"}, {"a\t     \tb"}}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

TEST(ShaderText, ReplaceEscapeSequencesTurnsOnlyBackslashNIntoLineBreaks)
{
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"a\\nb", "a\r\nb"},
        {"\\n\\n", "\r\n\r\n"},
        {"a\\\\nb", "a\\\r\nb"}, // an escaped backslash gives no protection
        {"\\t\\r\\\"", "\\t\\r\\\""},
        {"end\\", "end\\"},
        {"n\\N", "n\\N"},
    };
    // A lone backslash at the very end has no character after it and stays as it is.
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(ReplaceEscapeSequences(input), expected) << input;
}

// The last extension of the file name decides, so "shader.h.glsl" and "folder.h/shader" are no
// headers. "dir/.h" is one, although std::filesystem's extension() would find no extension in a
// name that is only ".h".
TEST(ShaderText, HeaderFileNamesAreRecognisedByTheirExtensionInLowerCase)
{
    EXPECT_TRUE(IsShaderMinifierHeaderFileName("shader.h"));
    EXPECT_TRUE(IsShaderMinifierHeaderFileName("shader.H"));
    EXPECT_TRUE(IsShaderMinifierHeaderFileName("dir.glsl/shader.min.h"));
    EXPECT_TRUE(IsShaderMinifierHeaderFileName("dir/.h"));
    EXPECT_FALSE(IsShaderMinifierHeaderFileName("shader.h.glsl"));
    EXPECT_FALSE(IsShaderMinifierHeaderFileName("shader.hh"));
    EXPECT_FALSE(IsShaderMinifierHeaderFileName("shader"));
    EXPECT_FALSE(IsShaderMinifierHeaderFileName("folder.h/shader"));
}

// A header as current minifier releases write it: uniforms named in their original case.
const TStringLines CURRENT_HEADER = {
    "/* File generated with Shader Minifier 1.3.6",
    " * http://www.ctrl-alt-test.fr",
    " */",
    "#ifndef SHADER_MINIFIER_HEADER",
    "# define SHADER_MINIFIER_HEADER",
    "# define VAR_resolution \"f\"",
    "# define VAR_time \"v\"",
    "#endif",
    "",
    "// /home/user/intro/shader.glsl",
    "const char *shader_glsl =",
    " \"#version 130\\n\"",
    " \"uniform float v;\"",
    " \"uniform vec2 f;\"",
    " \"void main(){gl_FragColor=vec4(v);}\";",
};

// The layout of old releases: uniform names in upper case, tabs, a trailing comment.
const TStringLines OLD_HEADER = {
    "/* File generated with Shader Minifier 1.1.4",
    " * http://www.ctrl-alt-test.fr",
    " */",
    "#ifndef SHADER_CODE_H_",
    "# define SHADER_CODE_H_",
    "# define VAR_TIME \"f\"",
    "# define VAR_MOUSEPOS \"m\" // not used in release",
    "",
    "const char shader_frag[] = \"\"",
    "\t\"uniform float f;\"",
    "\t\"void main(){}\"",
    "\t;",
    "",
    "#endif // SHADER_CODE_H_",
};

// ExpectedText is the joined text of the literals with \n already turned into carriage return and
// line feed; ExpectedNames holds entries such as time='v'.
struct THeaderCase {
    const char* Name;
    TStringLines Lines;
    std::string ExpectedText;
    TStringLines ExpectedNames;
};

// GoogleTest finds this function through the type of its argument, so it has to stay in the same
// namespace as THeaderCase.
void PrintTo(const THeaderCase& ACase, std::ostream* AStream)
{
    *AStream << ACase.Name;
}

class ShaderMinifierHToPlainStringTest : public ::testing::TestWithParam<THeaderCase> {};

TEST_P(ShaderMinifierHToPlainStringTest, GathersTextAndRenamings)
{
    TStringLines lines = GetParam().Lines;
    // The leftover text must vanish, because the function replaces the text it is given.
    std::string text = "left over from before";
    TStringLines names;
    ShaderMinifierHToPlainString(lines, text, &names);
    EXPECT_EQ(text, GetParam().ExpectedText);
    EXPECT_EQ(names, GetParam().ExpectedNames);
}

// A line yields its first literal alone, so the unclosed third one in "a" "b" "c goes unnoticed. A
// quote that ends its line is ignored too. In a renaming the first blank becomes an equals sign
// and all double quotes become single: VAR_a b "c" "d" gives a=b 'c' 'd'. The marker must stand
// before the first quote and match in case; #DEFINE is therefore read as a line with the literal
// f.
INSTANTIATE_TEST_SUITE_P(
    ShaderText, ShaderMinifierHToPlainStringTest,
    ::testing::Values(
        THeaderCase {"CurrentReleaseKeepsOriginalCase", CURRENT_HEADER,
                     "#version 130\r\nuniform float v;uniform vec2 f;void main(){gl_FragColor=vec4(v);}",
                     {"resolution='f'", "time='v'"}},
        THeaderCase {"OldReleaseKeepsUpperCase", OLD_HEADER, "uniform float f;void main(){}",
                     {"TIME='f'", "MOUSEPOS='m'"}},
        THeaderCase {"EmptyLiteralAddsNothing", {"\"a\"", "\"\"", "\"b\""}, "ab", {}},
        THeaderCase {"QuoteAtTheEndOfALineAddsNothing", {"x = \"", "\"a\""}, "a", {}},
        THeaderCase {"OnlyTheFirstLiteralOfALineCounts", {"\"a\" \"b\" \"c"}, "a", {}},
        THeaderCase {"BackslashDoesNotProtectAQuote", {"\"a\\\"b\""}, "a\\", {}},
        THeaderCase {"MarkerAfterTheFirstQuoteMakesAStringLine", {"\"#define VAR_X \\\"y\\\"\""}, "#define VAR_X \\", {}},
        THeaderCase {"RenamingWithoutBlankIsIgnored", {"#define VAR_TIME\"f\"", "\"a\""}, "a", {}},
        THeaderCase {"MarkerWithoutQuoteIsIgnored", {"#define VAR_TIME f", "\"a\""}, "a", {}},
        THeaderCase {"MarkerMatchesWithCase", {"#DEFINE VAR_TIME \"f\""}, "f", {}},
        THeaderCase {"FirstBlankBecomesEqualsSign", {"#define VAR_a b \"c\" \"d\""}, "", {"a=b 'c' 'd'"}},
        THeaderCase {"CommentedLiteralsAreSkipped", {"// \"no\"", "/* \"no\"", "\"no\" */ \"yes\""}, "yes", {}}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

// A null list drops the renamings, and their quoted values must not slip into the shader text as
// literals.
TEST(ShaderText, WithoutAListRenamingLinesAreSkipped)
{
    TStringLines lines = CURRENT_HEADER;
    std::string text;
    ShaderMinifierHToPlainString(lines, text, nullptr);
    EXPECT_EQ(text, "#version 130\r\nuniform float v;uniform vec2 f;void main(){gl_FragColor=vec4(v);}");
}

TEST(ShaderText, CallersLinesComeBackWithCommentsBlanked)
{
    TStringLines lines = {"\"a\" // b", "/* c */"};
    std::string text;
    ShaderMinifierHToPlainString(lines, text, nullptr);
    // The first line keeps its three characters and gets five blanks; the second becomes seven
    // blanks.
    EXPECT_THAT(lines, ElementsAre("\"a\"     ", "       "));
}

TEST(ShaderText, RenamingsAreAppendedToTheCallersList)
{
    TStringLines lines = {"# define VAR_time \"v\""};
    std::string text;
    // Names are added behind existing entries, whereas the text is replaced, so a caller can
    // collect renamings from several headers in one list.
    TStringLines names = {"earlier='x'"};
    ShaderMinifierHToPlainString(lines, text, &names);
    EXPECT_THAT(names, ElementsAre("earlier='x'", "time='v'"));
}

TEST(ShaderText, KeepingEscapeSequencesLeavesLiteralTextAsItStands)
{
    TStringLines lines = CURRENT_HEADER;
    std::string text;
    TStringLines names;
    // eshKeep affects the text alone; the renamings come out as they do without it.
    ShaderMinifierHToPlainString(lines, text, &names, eshKeep);
    EXPECT_EQ(text, "#version 130\\nuniform float v;uniform vec2 f;void main(){gl_FragColor=vec4(v);}");
    EXPECT_THAT(names, ElementsAre("resolution='f'", "time='v'"));
}

struct TMissingQuoteCase {
    TStringLines Lines;
    std::string ExpectedMessage;
    std::string ExpectedText; // gathered before the faulty line
    TStringLines ExpectedNames;
};

TEST(ShaderText, MissingClosingQuoteNamesTheZeroBasedLineAndKeepsWhatCameBefore)
{
    // In the second case the comment lines still count, because they are blanked and not removed:
    // the unclosed "b stands at index 4. Its opening quote has text after it, which sets it apart
    // from a quote that ends its line and is ignored.
    const TMissingQuoteCase cases[] = {
        {{"\"void main(){}"}, "Error: ending quote missing on shader source line 0", "", {}},
        {{"# define VAR_time \"v\"", "/* a", "*/", "\"a\"", "  \"b  ", "\"c\""},
         "Error: ending quote missing on shader source line 4",
         "a",
         {"time='v'"}},
    };
    for (const auto& testCase : cases) {
        TStringLines lines = testCase.Lines;
        std::string text;
        TStringLines names;
        try {
            ShaderMinifierHToPlainString(lines, text, &names);
            // Reached only if nothing was thrown; it records the failure and lets the remaining
            // cases run.
            ADD_FAILURE() << "no error for " << testCase.ExpectedMessage;
        } catch (const Exception& error) {
            EXPECT_STREQ(error.what(), testCase.ExpectedMessage.c_str());
        }
        // Checked after the exception: text and names found before the faulty line stay with the
        // caller, while "c" on the line after it was not read.
        EXPECT_EQ(text, testCase.ExpectedText);
        EXPECT_EQ(names, testCase.ExpectedNames);
    }
}

} // namespace
