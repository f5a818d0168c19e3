// The timings and texts editor's decisions without a window: cell texts, row order, the
// preview's fit, auto-locate and the file text a save writes.

#include "Model/UTimingsAndTextsEditing.h"

#include "Common/UExceptions.h"
#include "Support/TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

struct TEscapeCase {
    std::string Text; // as stored
    std::string Cell; // as shown
};

TEST(TimingsEditingText, EscapeAndUnescapeRoundTrip)
{
    // The stored text breaks a line with CR, which the cell shows as the two characters backslash
    // and n. Other bytes pass unchanged, so both directions can share one table.
    const TEscapeCase cases[] = {
        {"plain", "plain"},
        {"two\rwords", "two\\nwords"},
        // CR LF: the CR is shown as backslash-n, the LF stays a real line break.
        {"first\r\nsecond", "first\\n\nsecond"},
        {"\r\r", "\\n\\n"},
        {"", ""},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
    };
    for (const TEscapeCase& c : cases) {
        SCOPED_TRACE(c.Cell);
        EXPECT_EQ(EscapeText(c.Text), c.Cell);
        EXPECT_EQ(UnescapeText(c.Cell), c.Text);
    }
}

TEST(TimingsEditingText, UnescapeTurnsOnlyBackslashNIntoCarriageReturns)
{
    EXPECT_EQ(UnescapeText("a\\nb"), "a\rb");
    EXPECT_EQ(UnescapeText("back\\slash\\"), "back\\slash\\");
    // Three characters go in: two backslashes and an n. The first backslash does not escape the
    // second, so the last two still become a CR.
    EXPECT_EQ(UnescapeText("\\\\n"), "\\\r");
    EXPECT_EQ(UnescapeText("real\nbreak"), "real\nbreak");
}

TEST(TimingsEditingText, SanitizeFontNameDropsQuotesAndEnclosesInSingleQuotes)
{
    EXPECT_EQ(SanitizeFontName("DejaVu Sans"), "'DejaVu Sans'");
    // Quotes of both kinds go wherever they stand, before the outer pair is added, so a name that
    // is already quoted does not gain a second pair.
    EXPECT_EQ(SanitizeFontName("'Quoted' \"Font\""), "'Quoted Font'");
    EXPECT_EQ(SanitizeFontName("''"), "''");
    EXPECT_EQ(SanitizeFontName(""), "''");
}

// ---- Cells ---------------------------------------------------------------------------------

TEST(TimingsEditingCells, TimesAreShownShortAndReadBackWithADot)
{
    for (float time : {0.0f, 12.5f, -1.25f, 0.1f, 1234.0625f, 1e-3f}) {
        SCOPED_TRACE(time);
        const std::string cell = FormatGridTime(time);
        EXPECT_EQ(cell.find(','), std::string::npos);
        float back = -99;
        ASSERT_TRUE(TryReadGridTime(cell, back));
        // The floats are compared exactly: the short text must still carry enough digits to give
        // back the same value, as for 1234.0625.
        EXPECT_EQ(back, time);
    }
    EXPECT_EQ(FormatGridTime(12.5f), "12.5");
    EXPECT_EQ(FormatGridTime(4.0f), "4");
}

TEST(TimingsEditingCells, UnreadableTimesCountAsMinusOneForOrderAndZeroForSaving)
{
    struct TCase {
        const char* Cell;
        float SortTime;
    };
    // The whole cell must be a number: a comma or a trailing letter makes it unreadable, while
    // spaces around it, a plus sign and an exponent are fine. Infinity is refused as well.
    const TCase cases[] = {{"", -1}, {"  ", -1}, {"abc", -1}, {"1,5", -1}, {"2x", -1}, {"inf", -1},
                           {" 3.5 ", 3.5f}, {"+2", 2}, {"-0.5", -0.5f}, {"1e1", 10}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Cell);
        EXPECT_EQ(GridTimeOrMinusOne(c.Cell), c.SortTime);
        TTimingsGridRow row;
        row.Cells[tgcTime] = c.Cell;
        // Here -1 marks an unreadable cell, which is saved as 0. A cell that really holds -1
        // cannot be put in this table, as the check would expect 0 for it.
        EXPECT_EQ(TimingRowFromCells(row).Time, c.SortTime == -1 ? 0.0f : c.SortTime);
    }
}

TEST(TimingsEditingCells, RowAndCellsConvertBothWays)
{
    TTimingsAndTextsRowRec rec;
    rec.GenerateData = true;
    rec.Time = 12.5f;
    rec.TimeAliasMacro = "DROP";
    rec.Comment = "the drop";
    rec.CustomUniformValue = -7;
    rec.KeepPrevText = false;
    rec.Text = "two\r\nlines";
    const TTimingsGridRow cells = CellsFromTimingRow(rec);
    // The list also fixes the column order. Flags are written as 1 and 0, and the CR LF of the
    // text becomes backslash-n and a real LF.
    EXPECT_THAT(cells.Cells, ElementsAre("1", "12.5", "DROP", "the drop", "-7", "0", "two\\n\nlines"));
    EXPECT_EQ(TimingRowFromCells(cells), rec);
}

TEST(TimingsEditingCells, CheckBoxesAreSetUnlessExactlyZeroAndBadNumbersAreZero)
{
    TTimingsGridRow row;
    row.Cells[tgcData] = "0";
    // An empty flag counts as set; only the text 0 clears it. A number with a letter behind it
    // gives 0, not its leading digits.
    row.Cells[tgcKeepPrevText] = "";
    row.Cells[tgcCustomValue] = "12a";
    TTimingsAndTextsRowRec rec = TimingRowFromCells(row);
    EXPECT_FALSE(rec.GenerateData);
    EXPECT_TRUE(rec.KeepPrevText);
    EXPECT_EQ(rec.CustomUniformValue, 0);
    row.Cells[tgcData] = "yes";
    row.Cells[tgcCustomValue] = " 42 ";
    rec = TimingRowFromCells(row);
    EXPECT_TRUE(rec.GenerateData);
    EXPECT_EQ(rec.CustomUniformValue, 42);
}

// ---- Order, preview fit, auto-locate -------------------------------------------------------

TEST(TimingsEditingOrder, SortsByTimeAndKeepsEqualTimesInTheirOrder)
{
    // The result holds row indexes in their new order. As numbers the cells are 8, 4, 4, -1, 0, 4,
    // -1, so the two unreadable ones come first, then the 0, then rows 1, 2 and 5 with time 4,
    // then the 8. A sort that is not stable could shuffle the equal times.
    EXPECT_THAT(SortedRowOrder({"8", "4", "4.0", "", "0", "4", "x"}), ElementsAre(3, 6, 4, 1, 2, 5, 0));
    EXPECT_THAT(SortedRowOrder({"1", "2", "3"}), ElementsAre(0, 1, 2));
    EXPECT_THAT(SortedRowOrder({}), ElementsAre());
}

TEST(TimingsEditingPreview, FitsTheBitmapIntoThePanelKeepingItsShape)
{
    struct TCase {
        int W, H, PW, PH;
        TPreviewFit Fit;
    };
    // After its flag the fit holds left, top, width and height. In the first case the height is
    // 256 * 400 / 1024 = 100 and the top (300 - 100) / 2 = 100; in the second the width is 100 *
    // 300 / 200 = 150 and the left (400 - 150) / 2 = 125. A zero or negative size gives the empty
    // fit.
    const TCase cases[] = {
        // Wider than the panel: full width, centred vertically.
        {1024, 256, 400, 300, {true, 0, 100, 400, 100}},
        // Taller than the panel: full height, centred horizontally.
        {100, 200, 400, 300, {true, 125, 0, 150, 300}},
        // Same shape.
        {200, 100, 400, 200, {true, 0, 0, 400, 200}},
        // Integer division truncates: 1000 * 333 / 1024 = 325.
        {1024, 1000, 333, 400, {true, 0, 37, 333, 325}},
        // Nothing to fit yet.
        {0, 256, 400, 300, {}},
        {1024, -1, 400, 300, {}},
        {1024, 256, 400, 0, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.W << "x" << c.H << " into " << c.PW << "x" << c.PH);
        EXPECT_EQ(FitTextBitmapToPanel(c.W, c.H, c.PW, c.PH), c.Fit);
    }
}

TEST(TimingsEditingAutoLocate, MovesOnlyToReadableTimesOfANewRow)
{
    struct TCase {
        const char* Name;
        bool On;
        int Row, Last;
        const char* Cell;
        TAutoLocateDecision Decision;
    };
    // The first flag is set when the option is on and the row differs from the last one, even if
    // its time is of no use. The second says whether to move. Time 0 is a valid target, but a
    // negative one is treated like an unreadable cell.
    const TCase cases[] = {
        {"new row", true, 2, 1, "4.5", {true, true, 4.5f}},
        {"time zero", true, 2, -1, "0", {true, true, 0}},
        {"empty time", true, 2, 1, "", {true, false, 0}},
        {"negative time", true, 2, 1, "-1", {true, false, 0}},
        {"unreadable time", true, 2, 1, "soon", {true, false, 0}},
        {"same row again", true, 2, 2, "4.5", {false, false, 0}},
        {"option off", false, 2, 1, "4.5", {false, false, 0}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(DecideAutoLocate(c.On, c.Row, c.Last, c.Cell), c.Decision);
    }
}

// ---- The file ------------------------------------------------------------------------------

// Assembler around the regions with CR LF breaks, a last line without a break, and a line
// between the two regions.
const std::string FileText = "; my texts\r\n"
                             "%define X 1 ; keep me   \r\n"
                             "; __STRINGS_START__\r\n"
                             "_string0: DEFINE_STRING 'Hello' END_STRING\r\n"
                             "; __STRINGS_END__\r\n"
                             "between:\tdb 0\r\n"
                             "; __TIMINGS_START__\r\n"
                             "DEFINE_TIMING TIMING_TIME(0,0.00000,0) TIMING_ALIAS('') TIMING_CUSTOM(0) "
                             "TIMING_STRING(0,_string0)  ; first\r\n"
                             "; __TIMINGS_END__\r\n"
                             "; end without a line break";

// Builds a row from the cells the tests vary. Alias and custom value are fixed to empty and 0, as
// in the row of FileText, so that whole rows can be compared.
TTimingsGridRow Row(const char* AData, const char* ATime, const char* AKeep, const char* AText,
                    const char* AComment = "")
{
    TTimingsGridRow row;
    row.Cells[tgcData] = AData;
    row.Cells[tgcTime] = ATime;
    row.Cells[tgcAlias] = "";
    row.Cells[tgcComment] = AComment;
    row.Cells[tgcCustomValue] = "0";
    row.Cells[tgcKeepPrevText] = AKeep;
    row.Cells[tgcText] = AText;
    return row;
}

TEST(TimingsEditingFile, ReadsTheRowsOfAFile)
{
    const std::vector<TTimingsGridRow> rows = ReadTimingsGridRows(FileText);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], Row("1", "0", "0", "Hello", "first"));
}

TEST(TimingsEditingFile, ABrokenFileRaisesTheFormatsMessage)
{
    // The message is checked as well as the type, so EXPECT_THROW would not be enough.
    try {
        ReadTimingsGridRows("; no markers\n");
        FAIL() << "no error";
    } catch (const Exception& error) {
        EXPECT_THAT(error.what(), HasSubstr("Invalid strings start/end"));
    }
}

TEST(TimingsEditingFile, SaveRewritesOnlyTheRegionsAndKeepsEveryOtherByte)
{
    // Starts as true to show that the call also clears the flag.
    bool needsWide = true;
    const std::string saved = ComposeSavedTimingsFile(
        FileText, {Row("1", "0", "0", "Hi"), Row("0", "2.5", "0", "Bye", "off")}, false, 22050, needsWide);
    EXPECT_FALSE(needsWide);
    // The second time is 2.5 * 22050 = 55125 frames. A row with its data flag off is still
    // written, but behind a semicolon. Trailing spaces, the tab and the last line without a break
    // are compared too, so nothing outside the regions may be tidied.
    EXPECT_EQ(saved, "; my texts\r\n"
                     "%define X 1 ; keep me   \r\n"
                     "; __STRINGS_START__\r\n"
                     "_string0: DEFINE_STRING 'Hi' END_STRING\r\n"
                     "_string1: DEFINE_STRING 'Bye' END_STRING\r\n"
                     "; __STRINGS_END__\r\n"
                     "between:\tdb 0\r\n"
                     "; __TIMINGS_START__\r\n"
                     "DEFINE_TIMING TIMING_TIME(0,0.00000,0) TIMING_ALIAS('') TIMING_CUSTOM(0) "
                     "TIMING_STRING(0,_string0)  ; \r\n"
                     "; DEFINE_TIMING TIMING_TIME(2,0.50000,55125) TIMING_ALIAS('') TIMING_CUSTOM(0) "
                     "TIMING_STRING(0,_string1)  ; off\r\n"
                     "; __TIMINGS_END__\r\n"
                     "; end without a line break");
}

TEST(TimingsEditingFile, TypedLineBreaksAndCrLfTextsRoundTrip)
{
    bool needsWide = false;
    const std::string saved = ComposeSavedTimingsFile(
        FileText, {Row("1", "0", "0", "two\\nwords"), Row("1", "1", "0", "first\\n\nsecond")}, true, 22050, needsWide);
    EXPECT_FALSE(needsWide) << "wide mode never asks";
    const std::vector<TTimingsGridRow> back = ReadTimingsGridRows(saved);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].Cells[tgcText], "two\\nwords");
    EXPECT_EQ(back[1].Cells[tgcText], "first\\n\nsecond");
}

// Plain ASCII that has to be written as numbers (a line break, a quote) reads the same in
// byte mode; only characters beyond ASCII need wide characters.
TEST(TimingsEditingFile, ByteModeAsksForWideCharsOnlyForCharactersBeyondAscii)
{
    struct TCase {
        const char* Text;
        bool NeedsWide;
    };
    const TCase cases[] = {{"plain ascii", false}, {"caf\xC3\xA9", true}, {"line\\nbreak", false},
                           {"why?", false},        {"it's", false},         {"", false},
                           {"made on\\nLinux", false}, {"\xC3\xA9\\n", true}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text);
        bool needsWide = false;
        // The text is composed even when the flag asks for wide characters: an accented letter
        // still reads back whole in byte mode, so the flag informs the caller and blocks nothing.
        const std::string saved = ComposeSavedTimingsFile(FileText, {Row("1", "0", "0", c.Text)}, false, 1, needsWide);
        EXPECT_EQ(needsWide, c.NeedsWide);
        // Written as numbers or not, the text reads back as typed.
        EXPECT_EQ(ReadTimingsGridRows(saved)[0].Cells[tgcText], c.Text);
    }
}

TEST(TimingsEditingFile, KeepPrevTextRowsShowTheTextAboveAfterReading)
{
    bool needsWide = false;
    // Row 0 asks for the previous text but has none above it, so what was typed is lost. Row 2
    // takes A from row 1 in place of its own text. Row 3 is inactive and still counts among the
    // five rows read back.
    const std::string saved = ComposeSavedTimingsFile(
        FileText,
        {Row("1", "0", "1", "lost, nothing above"), Row("1", "1", "0", "A"), Row("1", "2", "1", "typed but not kept"),
         Row("0", "3", "0", "inactive"), Row("1", "4", "1", "")},
        false, 1, needsWide);
    const std::vector<TTimingsGridRow> back = ReadTimingsGridRows(saved);
    ASSERT_EQ(back.size(), 5u);
    EXPECT_EQ(back[0].Cells[tgcText], "");
    EXPECT_EQ(back[1].Cells[tgcText], "A");
    EXPECT_EQ(back[2].Cells[tgcText], "A");
    EXPECT_EQ(back[2].Cells[tgcKeepPrevText], "1");
    EXPECT_EQ(back[4].Cells[tgcKeepPrevText], "1");
}

TEST(TimingsEditingFile, ABrokenFileIsNotComposed)
{
    bool needsWide = false;
    // The text lacks the strings markers. Throwing leaves the caller without a result, so no
    // half-built text can replace the file.
    EXPECT_THROW(ComposeSavedTimingsFile("; __TIMINGS_START__\n; __TIMINGS_END__\n", {Row("1", "0", "0", "x")}, false,
                                         1, needsWide),
                 Exception);
}

} // namespace

// FileText with two more rows at 2.5 and 4 (frames for a divider of 22050).
std::string FileTextWithThreeRows()
{
    std::string text = FileText;
    // The custom values 3 and 4 differ from the first row's 0, so a test can find one row by its
    // value.
    const std::string more = "DEFINE_TIMING TIMING_TIME(2,0.50000,55125) TIMING_ALIAS('') TIMING_CUSTOM(3) "
                             "TIMING_STRING(0,_string0)  ; second\r\n"
                             "DEFINE_TIMING TIMING_TIME(4,0.00000,88200) TIMING_ALIAS('') TIMING_CUSTOM(4) "
                             "TIMING_STRING(0,_string0)  ; third\r\n";
    // The rows go in right before the end marker, so they stay inside the region and follow the
    // first row.
    text.insert(text.find("; __TIMINGS_END__"), more);
    return text;
}

// A row that cannot be read (an empty or too large custom value) is named by its line;
// the others are read.
TEST(TimingsEditingFile, ReadsTheRowsThatCanBeReadAndNamesTheOthers)
{
    const std::string good = FileTextWithThreeRows();
    for (const char* custom : {"TIMING_CUSTOM()", "TIMING_CUSTOM(99999999999)"}) {
        SCOPED_TRACE(custom);
        std::string text = good;
        // 16 is the length of "TIMING_CUSTOM(3)". The row is the ninth line of the whole text,
        // counted from 1, which is the number the message below names.
        text.replace(text.find("TIMING_CUSTOM(3)"), 16, custom);
        const TTimingsGridReading reading = ReadReadableTimingsGridRows(text);
        ASSERT_EQ(reading.Problems.size(), 1u);
        EXPECT_THAT(reading.Problems[0], testing::MatchesRegex("Line 9: '.*' is not a valid integer value"));
        const std::vector<TTimingsGridRow> all = ReadTimingsGridRows(good);
        EXPECT_EQ(reading.Rows, (std::vector<TTimingsGridRow> {all[0], all[2]}));
    }
    // Without markers the message arrives as a problem and there are no rows, where
    // ReadTimingsGridRows throws.
    EXPECT_THAT(ReadReadableTimingsGridRows("no markers").Problems, testing::ElementsAre("Invalid strings start/end"));
    EXPECT_TRUE(ReadReadableTimingsGridRows("no markers").Rows.empty());
}

// Saved while the project did not load (no time divider): the rows keep the file's frames,
// and a time the file does not have is refused rather than written with a made-up frame.
TEST(TimingsEditingFile, WithoutATimeDividerTheFramesOfTheFileStay)
{
    const std::string text = FileTextWithThreeRows();
    bool needsWide = false;
    std::vector<TTimingsGridRow> rows = ReadTimingsGridRows(text);
    // The swap shows that frames are looked up by time and not by position: by position the row at
    // 4 would get 55125.
    std::swap(rows[1], rows[2]);
    const std::string saved = ComposeSavedTimingsFile(text, rows, false, 0, needsWide);
    EXPECT_NE(saved.find("TIMING_TIME(2,0.50000,55125)"), std::string::npos) << saved;
    EXPECT_NE(saved.find("TIMING_TIME(4,0.00000,88200)"), std::string::npos) << saved;
    // No row of the file has this time, so there is no frame to take over, and without a divider
    // none can be worked out.
    rows[0].Cells[tgcTime] = "7.25";
    EXPECT_THAT(ErrorMessageOf([&] { ComposeSavedTimingsFile(text, rows, false, 0, needsWide); }),
                testing::HasSubstr("7.25000 cannot be computed"));
}
