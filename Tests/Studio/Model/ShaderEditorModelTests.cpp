// The shader editor's decisions without a window: warning rule, message list, status line,
// scroll rule, processed view colours, search and the file-change check.

#include "Model/UMovedFilePath.h"
#include "Model/UShaderEditorModel.h"
#include "Support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

TEST(GLErrorLooksLikeWarningOnlyTest, OnlyAWarningInTheFirstNineteenCharactersCounts)
{
    struct TCase {
        const char* Message;
        bool Warning;
    };
    // Positions count from 1: eighteen digits put the word at 19, which still counts, nineteen put
    // it at 20, which does not. Upper and lower case both match. Where an error quotes the word as
    // an identifier it starts at 28, so the message stays an error.
    const TCase cases[] = {
        {"WARNING: 0:3: unused", true},
        {"0:9(26): warning: x", true},                       // Mesa: position 10
        {"123456789012345678WARNING", true},                 // position 19
        {"1234567890123456789WARNING", false},               // position 20
        {"0:7(3): error: undeclared `warning'", false}, // further right
        {"0:7(3): error: syntax error", false},
        {"", false},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(GLErrorLooksLikeWarningOnly(c.Message), c.Warning) << c.Message;
}

TEST(ShaderErrorListTest, KeepsTheLaterMessageOfALineAndSortsAsText)
{
    TShaderErrorList list;
    const TShaderErrorList::TSummary summary = list.Assign({
        MakeShaderMessage(9, "0:9(1): error: first on nine"),
        MakeShaderMessage(-3, "negative"),
        MakeShaderMessage(10, "0:10(1): warning: unused"),
        MakeShaderMessage(12, "0:12(1): error: twelve"),
        MakeShaderMessage(9, "0:9(1): error: later on nine"),
        MakeShaderMessage(4, "0:4(1): warning: another"),
    });
    ASSERT_EQ(list.Entries().size(), 4u);
    EXPECT_EQ(list.Entries()[0].Line, 10); // "10=" sorts before "12=", "4=" and "9="
    EXPECT_EQ(list.Entries()[1].Line, 12);
    EXPECT_EQ(list.Entries()[2].Line, 4);
    EXPECT_EQ(list.Entries()[3].Line, 9);
    EXPECT_EQ(list.GetErrorTextForLine(9), "0:9(1): error: later on nine");
    EXPECT_EQ(list.GetErrorTextForLine(11), "");
    EXPECT_EQ(summary.FirstErrorLine, 9);
    EXPECT_EQ(summary.FirstWarning, "0:10(1): warning: unused");
    EXPECT_EQ(list.MarkForLine(4), TLineMark::Warning);
    EXPECT_EQ(list.MarkForLine(12), TLineMark::Error);
    EXPECT_EQ(list.MarkForLine(5), TLineMark::None);

    list.SetErrorTextForLine(5, "0:5(1): error: set by hand");
    EXPECT_EQ(list.MarkForLine(5), TLineMark::Error);
    EXPECT_EQ(list.Entries()[2].Line, 4);
    EXPECT_EQ(list.Entries()[3].Line, 5);

    // The summary covers just the messages of this call, and -1 stands for no error line.
    const TShaderErrorList::TSummary onlyWarnings = list.Assign(TShaderMessages {MakeShaderMessage(3, "0:3(1): warning: w")});
    EXPECT_EQ(onlyWarnings.FirstErrorLine, -1);
    EXPECT_EQ(onlyWarnings.FirstWarning, "0:3(1): warning: w");
}

TEST(ShaderEditorStatusLineTest, ProcessedModeShowsTheFirstErrorInListOrderElseTheLastWarning)
{
    TShaderErrorList list;
    list.Assign(TShaderMessages {MakeShaderMessage(9, "0:9(1): error: nine"), MakeShaderMessage(10, "0:10(1): error: ten")});
    EXPECT_EQ(ProcessedShaderStatusLine(list), (TStatusLine {"0:10(1): error: ten", TStatusKind::Error}));

    // Assign replaces the old entries; if the errors from above stayed, one of them would be shown
    // here.
    list.Assign(TShaderMessages {MakeShaderMessage(2, "0:2(1): warning: two"), MakeShaderMessage(3, "0:3(1): warning: three")});
    EXPECT_EQ(ProcessedShaderStatusLine(list), (TStatusLine {"0:3(1): warning: three", TStatusKind::Warning}));

    list.Clear();
    EXPECT_EQ(ProcessedShaderStatusLine(list), TStatusLine {});
}

TEST(ShaderEditorStatusLineTest, EditedModeShowsTheCaretLinesMessageInItsColour)
{
    TShaderErrorList list;
    list.Assign(TShaderMessages {MakeShaderMessage(7, "0:7(1): error: seven"), MakeShaderMessage(8, "0:8(1): warning: eight")});
    EXPECT_EQ(EditedShaderStatusLine(list, 7), (TStatusLine {"0:7(1): error: seven", TStatusKind::Error}));
    EXPECT_EQ(EditedShaderStatusLine(list, 8), (TStatusLine {"0:8(1): warning: eight", TStatusKind::Warning}));
    EXPECT_EQ(EditedShaderStatusLine(list, 9), TStatusLine {});
    EXPECT_EQ(StatusLineColor(TStatusKind::Error), ERROR_LINE_FOREGROUND_COLOR);
    EXPECT_EQ(StatusLineColor(TStatusKind::Warning), WARNING_LINE_FOREGROUND_COLOR);
}

TEST(TopLineToShowLineTest, ScrollsOnlyWhenTheLineIsOutOfViewAndThenCentresIt)
{
    struct TCase {
        int32_t Line, Top, Visible, Expected;
    };
    const TCase cases[] = {
        {500, 1, 40, 480}, // far below: about the middle
        {20, 1, 40, 1},    // visible: stays
        {40, 1, 40, 1},    // last visible line
        {41, 1, 40, 21},   // first line below the view
        {3, 100, 40, 1},   // above: never before line 1
        {99, 100, 40, 79},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(TopLineToShowLine(c.Line, c.Top, c.Visible), c.Expected) << c.Line << " from " << c.Top;
}

TEST(BuildProcessedShaderTest, ColoursTheLinesOfThePlainTextByTheirMessages)
{
    const TStringLines header = {
        "/* File generated with Shader Minifier */",
        "# define VAR_TIME \"f\"",
        "const char *shader_glsl =",
        " \"uniform float f;\\n\"",
        " \"void main()\\n\"",
        " \"{\\n\"",
        " \"gl_FragColor=vec4(f);\\n\"",
        " \"}\";",
    };
    TShaderErrorList errors;
    errors.Assign(TShaderMessages {MakeShaderMessage(2, "0:2(1): error: bad"), MakeShaderMessage(3, "0:3(1): warning: meh")});
    const TProcessedShader processed = BuildProcessedShader(header, errors);
    ASSERT_GE(processed.Lines.size(), 3u);
    EXPECT_EQ(processed.Lines[0].Color, PROCESSED_TEXT_COLOR);
    EXPECT_EQ(processed.Lines[1].Color, PROCESSED_ERROR_COLOR);
    EXPECT_EQ(processed.Lines[2].Color, PROCESSED_WARNING_COLOR);
    // The define loses its VAR_ prefix and its double quotes become single ones.
    EXPECT_EQ(processed.VariableNames, (TStringLines {"TIME='f'"}));
    EXPECT_TRUE(processed.ErrorText.empty());
}

TEST(BuildProcessedShaderTest, AnOpenLiteralShowsWhatCameBeforeItAndSaysWhy)
{
    const TShaderErrorList none;
    // The last literal lacks its closing quote. The builder reports this in ErrorText and returns
    // instead of throwing, so the caller still has a result to show.
    const TProcessedShader processed =
        BuildProcessedShader({"const char *s =", " \"void main(){}\"", " \"float x = 1.0;"}, none);
    EXPECT_FALSE(processed.ErrorText.empty());
}

TEST(ShaderEditorSearchTest, CountsAndWrapsWithoutRegardToCase)
{
    // The word occurs in three spellings, so the case-sensitive find and rfind below can point at
    // one match each, while the tested functions must see all three.
    const std::string text = "float Time;\nvoid main() { time += 1.; }\n// TIME";
    EXPECT_EQ(CountMatches(text, "time"), 3u);
    EXPECT_EQ(CountMatches(text, "nowhere"), 0u);
    EXPECT_EQ(CountMatches(text, ""), 0u);
    // Matches do not overlap: after the one at 0 the search goes on at 2, so the count is 2 and
    // not 3.
    EXPECT_EQ(CountMatches("aaaa", "aa"), 2u);

    // From after the last match, forward wraps to the first.
    const size_t last = text.rfind("TIME");
    // last + 4 is the end of the text, so a start equal to its length has to be accepted.
    auto found = FindForwardWrapping(text, "time", last + 4);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->Start, text.find("Time"));
    found = FindForwardWrapping(text, "time", text.find("Time") + 1);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->Start, text.find("time"));

    // Backward from the first match wraps to the last; from the last finds the middle.
    found = FindBackwardWrapping(text, "TIME", text.find("Time"));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->Start, last);
    // A match starting at the given offset does not count when going backward; otherwise repeated
    // searches would stay on it.
    found = FindBackwardWrapping(text, "TIME", last);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->Start, text.find("time"));
    EXPECT_FALSE(FindForwardWrapping(text, "nowhere", 0));
    EXPECT_FALSE(FindBackwardWrapping(text, "", 5));

    EXPECT_EQ(MatchCountCaption(0), "Not found");
    EXPECT_EQ(MatchCountCaption(1), "Found");
    EXPECT_EQ(MatchCountCaption(12), "Found 12");
}

TEST(FilePathAfterDirectoryMovedTest, TheEditedShaderFollowsTheProjectOnlyFromItsOwnFolder)
{
    struct TCase {
        const char *Path, *Old, *New, *Expected;
    };
    // The path changes only when the file sits directly in the old folder; a subfolder counts as
    // another place. The folders may be given with or without a closing slash.
    const TCase cases[] = {
        {"/p/old/shader.glsl", "/p/old/", "/p/new/", "/p/new/shader.glsl"},
        {"/p/old/shader.glsl", "/p/old", "/p/new", "/p/new/shader.glsl"},
        // On Linux a backslash is part of a folder name, so this is another folder.
        {"/p/old/shader.glsl", "\\p\\old\\", "/p/new", "/p/old/shader.glsl"},
        {"/p/old/sub/shader.glsl", "/p/old/", "/p/new/", "/p/old/sub/shader.glsl"},
        {"/p/other/shader.glsl", "/p/old/", "/p/new/", "/p/other/shader.glsl"},
        {"", "/p/old/", "/p/new/", ""},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(FilePathAfterDirectoryMoved(c.Path, c.Old, c.New), c.Expected) << c.Path << " " << c.Old;
}

TEST(FileChangeWatchTest, SeesEveryNewVersionOnceAndAMissingFileAsNoChange)
{
    TTempFolder folder;
    const std::string path = folder.Write("shader.glsl", "a");
    TFileChangeWatch watch;
    EXPECT_TRUE(watch.CheckFileChanged(path)) << "a fresh watch records the current stamp";
    // A check also records what it saw, so a change is reported once; two callers sharing a watch
    // would not both hear of it.
    EXPECT_FALSE(watch.CheckFileChanged(path));

    SaveStringToFileAtomically(path, "b"); // within the same clock tick: still a new file
    EXPECT_TRUE(watch.CheckFileChanged(path));
    EXPECT_FALSE(watch.CheckFileChanged(path));

    // While the file is missing nothing is reported, so a check between removal and rewriting
    // stays quiet; the rewritten file is then seen as new.
    std::filesystem::remove(path);
    EXPECT_FALSE(watch.CheckFileChanged(path));
    folder.Write("shader.glsl", "c");
    EXPECT_TRUE(watch.CheckFileChanged(path));

    // Reset forgets the recorded stamp, so the untouched file counts as changed again.
    watch.Reset();
    EXPECT_TRUE(watch.CheckFileChanged(path));
}

} // namespace

namespace {

// The letter r gives the error colour and any other letter the plain one; the table below uses b
// for plain.
std::vector<TProcessedShader::TLine> Coloured(std::initializer_list<std::pair<const char*, char>> ALines)
{
    std::vector<TProcessedShader::TLine> lines;
    for (const auto& [text, colour] : ALines)
        lines.push_back({text, colour == 'r' ? PROCESSED_ERROR_COLOR : PROCESSED_TEXT_COLOR});
    return lines;
}

TEST(DiffProcessedLinesTest, ReplacesOnlyTheChangedMiddleAndRecoloursTheRest)
{
    // From First on, OldCount lines of the old text are replaced by NewCount lines of the new.
    // Recolour lists lines whose text stays but whose colour differs.
    struct TCase {
        const char* Name;
        std::vector<TProcessedShader::TLine> Old, New;
        size_t First, OldCount, NewCount;
        std::vector<size_t> Recolour;
    };
    // Equal texts are skipped from both ends, whatever their colours. For the insertion one line
    // matches in front and one at the back, so 2 - 1 - 1 = 0 old and 3 - 1 - 1 = 1 new line
    // remain. In the repeated case the front already uses both old lines, so the back must not
    // match them a second time.
    const std::vector<TCase> cases = {
        {"same", Coloured({{"a", 'b'}, {"b", 'b'}}), Coloured({{"a", 'b'}, {"b", 'b'}}), 2, 0, 0, {}},
        {"one line edited", Coloured({{"a", 'b'}, {"b", 'b'}, {"c", 'b'}}),
         Coloured({{"a", 'b'}, {"bx", 'b'}, {"c", 'b'}}), 1, 1, 1, {}},
        {"line inserted", Coloured({{"a", 'b'}, {"c", 'b'}}), Coloured({{"a", 'b'}, {"b", 'b'}, {"c", 'b'}}), 1, 0, 1,
         {}},
        {"line removed", Coloured({{"a", 'b'}, {"b", 'b'}, {"c", 'b'}}), Coloured({{"a", 'b'}, {"c", 'b'}}), 1, 1, 0,
         {}},
        {"marks cleared, one line edited", Coloured({{"a", 'r'}, {"b", 'b'}, {"c", 'r'}, {"d", 'r'}}),
         Coloured({{"a", 'b'}, {"bx", 'b'}, {"c", 'b'}, {"d", 'b'}}), 1, 1, 1, {0, 2, 3}},
        {"repeated lines", Coloured({{"x", 'b'}, {"x", 'b'}}), Coloured({{"x", 'b'}, {"x", 'b'}, {"x", 'b'}}), 2, 0, 1,
         {}},
        {"from empty", {}, Coloured({{"a", 'b'}}), 0, 0, 1, {}},
        {"to empty", Coloured({{"a", 'b'}}), {}, 0, 1, 0, {}},
    };
    for (const TCase& c : cases) {
        const TProcessedLinesUpdate update = DiffProcessedLines(c.Old, c.New);
        EXPECT_EQ(update.First, c.First) << c.Name;
        EXPECT_EQ(update.OldCount, c.OldCount) << c.Name;
        EXPECT_EQ(update.NewCount, c.NewCount) << c.Name;
        EXPECT_EQ(update.Recolour, c.Recolour) << c.Name;
    }
}

} // namespace
