#include "Timings/UTimingsAndTextsData.h"

#include "Common/UExceptions.h"
#include "Common/UStringHelpers.h"
#include "Common/UTextFiles.h"
#include "Support/TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <functional>
#include <iostream>
#include <limits>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

// A project's include file as a user might keep it: assembler around the regions, markers
// inside comments, trailing blanks, CR LF line breaks, both string forms, an inactive row,
// a row that keeps the previous text and a string name in other letter case.
const std::string Fixture =
    "; timings_and_texts.inc - texts and timing table of the intro\r\n"
    "%ifndef TIMINGS_AND_TEXTS_INC   ; guard\r\n"
    "%define TIMINGS_AND_TEXTS_INC\r\n"
    "    ; __STRINGS_START__ (generated, do not edit)\r\n"
    "_string0: DEFINE_STRING 'Hello' END_STRING\r\n"
    "  _string1: DEFINE_STRING 'two\\nlines' END_STRING  \r\n"
    "_string2: DEFINE_STRING 72, 233, 32, 55357, 56832 END_STRING\r\n"
    "_string3: DEFINE_STRING '' END_STRING\r\n"
    "; __STRINGS_END__\r\n"
    "section .data  \t ; blanks and a tab stay   \r\n"
    "\r\n"
    "; __TIMINGS_START__\r\n"
    "DEFINE_TIMING TIMING_TIME(0,0.00000,0) TIMING_ALIAS('START') TIMING_CUSTOM(0) TIMING_STRING(0,_string0)  ; first\r\n"
    "; DEFINE_TIMING TIMING_TIME(12,0.50000,264600) TIMING_ALIAS('') TIMING_CUSTOM(-7) TIMING_STRING(0,_STRING2)  ; "
    "inactive; with semicolon\r\n"
    "DEFINE_TIMING TIMING_TIME(-1,-0.25000,-27562) TIMING_ALIAS('NEG') TIMING_CUSTOM(2147483647) "
    "TIMING_STRING(1,_string1)  ; keeps\r\n"
    "  DEFINE_TIMING TIMING_TIME(3,0.75000,0) TIMING_ALIAS('') TIMING_CUSTOM(1) TIMING_STRING(0,_string1) \r\n"
    "; __TIMINGS_END__\r\n"
    "%endif\r\n";

const std::string HeEmoji = "H\xC3\xA9 \xF0\x9F\x98\x80"; // "Hé 😀"

TTimingsAndTextsRowRec Row(bool AGenerateData, float ATime, std::string AAlias, std::string AComment, int32_t ACustom,
                           bool AKeepPrevText, std::string AText)
{
    TTimingsAndTextsRowRec row;
    row.GenerateData = AGenerateData;
    row.Time = ATime;
    row.TimeAliasMacro = std::move(AAlias);
    row.Comment = std::move(AComment);
    row.CustomUniformValue = ACustom;
    row.KeepPrevText = AKeepPrevText;
    row.Text = std::move(AText);
    return row;
}

std::vector<TTimingsAndTextsRowRec> Rows(const TTimingsAndTextsFileContents& AContents)
{
    std::vector<TTimingsAndTextsRowRec> rows;
    for (int i = 0; i < AContents.GetTimingsAndTextsRecordsCount(); ++i)
        rows.push_back(AContents.GetTimingsAndTextsRecords(i));
    return rows;
}

TTimingsAndTextsFileContents Parse(const TStringLines& ALines)
{
    TTimingsAndTextsFileContents contents;
    contents.ParseStringsFromAsmLines(ALines);
    contents.ParseTimingsFromAsmLines(ALines);
    return contents;
}

// The lines that belong to the user: everything but the lines between the marker pairs.
TStringLines UserLines(const TStringLines& ALines)
{
    int stringsStart, stringsEnd, timingsStart, timingsEnd;
    TTimingsAndTextsFileContents::FindLineIndicesFromAsmLines(ALines, stringsStart, stringsEnd, timingsStart,
                                                              timingsEnd);
    TStringLines result;
    for (int i = 0; i < static_cast<int>(ALines.size()); ++i)
        if (!(i > stringsStart && i < stringsEnd) && !(i > timingsStart && i < timingsEnd))
            result.push_back(ALines[i]);
    return result;
}

// A minimal file: header line, strings region, timings region.
TStringLines MakeFile(const TStringLines& AStringLines, const TStringLines& ATimingLines)
{
    TStringLines lines = {"; header", "; __STRINGS_START__"};
    lines.insert(lines.end(), AStringLines.begin(), AStringLines.end());
    lines.push_back("; __STRINGS_END__");
    lines.push_back("; __TIMINGS_START__");
    lines.insert(lines.end(), ATimingLines.begin(), ATimingLines.end());
    lines.push_back("; __TIMINGS_END__");
    return lines;
}

std::string ErrorOf(const std::function<void()>& AAction)
{
    try {
        AAction();
    } catch (const Exception& e) {
        return e.what();
    }
    return "(no error)";
}

} // namespace

TEST(TimingsAndTextsFile, ReadsStringsAndRowsWithAllTheirPieces)
{
    TTimingsAndTextsFileContents contents = Parse(SplitTextIntoLines(Fixture));

    EXPECT_THAT(contents.GetStrings(), ElementsAre(TTimingsStringEntry{"_string0", "Hello"},
                                                   TTimingsStringEntry{"_string1", "two\r\nlines"},
                                                   TTimingsStringEntry{"_string2", HeEmoji},
                                                   TTimingsStringEntry{"_string3", ""}));
    EXPECT_THAT(Rows(contents), ElementsAre(Row(true, 0.0f, "START", "first", 0, false, "Hello"),
                                            Row(false, 12.5f, "", "inactive; with semicolon", -7, false, HeEmoji),
                                            Row(true, -1.25f, "NEG", "keeps", 2147483647, true, "two\r\nlines"),
                                            Row(true, 3.75f, "", "", 1, false, "two\r\nlines")));
}

// The editor's save: rows go into fresh contents, both regions of the file are replaced and
// the file is written; reading it again gives the rows back.
class TimingsAndTextsRewrite : public testing::TestWithParam<bool> {};

TEST_P(TimingsAndTextsRewrite, KeepsUserLinesAndReadsBackTheRows)
{
    const bool wide = GetParam();
    const TStringLines original = SplitTextIntoLines(Fixture);
    const auto parsedRows = Rows(Parse(original));

    TTimingsAndTextsFileContents fresh;
    for (const auto& row : parsedRows)
        fresh.AddTimingRec(row);
    TStringLines lines = original;
    bool warning = false;
    fresh.ReplaceTimingsAndTextsInAsmLines(lines, wide, warning, 22050.0f);

    TTempFolder folder;
    SaveLinesToFile(folder / "timings_and_texts.inc", lines);
    const std::string written = folder.Read("timings_and_texts.inc");
    EXPECT_EQ(written.find('\r'), std::string::npos) << "line breaks of the data are written as numbers";
    const TStringLines reread = LoadLinesFromFile(folder / "timings_and_texts.inc");

    EXPECT_EQ(UserLines(reread), UserLines(original));
    // Texts with a line break or above 127 need numbers; only byte mode warns about that.
    EXPECT_EQ(warning, !wide);

    auto expectedRows = parsedRows;
    expectedRows[2].Text = expectedRows[1].Text; // keeps the text of the row before it
    EXPECT_THAT(Rows(Parse(reread)), ElementsAreArray(expectedRows));
}

INSTANTIATE_TEST_SUITE_P(ByteAndWideMode, TimingsAndTextsRewrite, testing::Bool(),
                         [](const auto& AInfo) { return AInfo.param ? "Wide" : "Byte"; });

TEST(TimingsAndTextsFile, WritesBothRegionsLineForLine)
{
    TStringLines lines = SplitTextIntoLines(Fixture);
    TTimingsAndTextsFileContents fresh;
    for (const auto& row : Rows(Parse(lines)))
        fresh.AddTimingRec(row);
    bool warning = false;
    fresh.ReplaceTimingsAndTextsInAsmLines(lines, false, warning, 22050.0f);

    const TStringLines expected = {
        "_string0: DEFINE_STRING 'Hello' END_STRING",
        "_string1: DEFINE_STRING 72, 233, 32, 55357, 56832 END_STRING",
        "_string2: DEFINE_STRING 116, 119, 111, 13, 10, 108, 105, 110, 101, 115 END_STRING",
        "; __STRINGS_END__",
        "section .data  \t ; blanks and a tab stay   ",
        "",
        "; __TIMINGS_START__",
        "DEFINE_TIMING TIMING_TIME(0,0.00000,0) TIMING_ALIAS('START') TIMING_CUSTOM(0) TIMING_STRING(0,_string0)  ; first",
        "; DEFINE_TIMING TIMING_TIME(12,0.50000,275625) TIMING_ALIAS('') TIMING_CUSTOM(-7) TIMING_STRING(0,_string1)  ; "
        "inactive; with semicolon",
        "DEFINE_TIMING TIMING_TIME(-1,-0.25000,-27562) TIMING_ALIAS('NEG') TIMING_CUSTOM(2147483647) "
        "TIMING_STRING(1,_string1)  ; keeps",
        "DEFINE_TIMING TIMING_TIME(3,0.75000,82687) TIMING_ALIAS('') TIMING_CUSTOM(1) TIMING_STRING(0,_string2)  ; ",
        "; __TIMINGS_END__",
        "%endif"};
    ASSERT_EQ(lines.size(), 4 + expected.size());
    EXPECT_EQ(TStringLines(lines.begin() + 4, lines.end()), expected);
}

// An engine whose project did not load has no time base (divider 0, or worse): the rows
// keep the frames the file gives their times, and a time the file lacks is refused.
TEST(TimingsAndTextsFile, WithoutATimeBaseRowsKeepTheFramesOfTheFile)
{
    const TStringLines original = SplitTextIntoLines(Fixture);
    const auto rows = Rows(Parse(original));
    for (float divider : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(),
                          std::numeric_limits<float>::infinity()}) {
        SCOPED_TRACE(divider);
        TTimingsAndTextsFileContents fresh;
        for (const auto& row : rows)
            fresh.AddTimingRec(row);
        TStringLines lines = original;
        bool warning = false;
        fresh.ReplaceTimingsAndTextsInAsmLines(lines, true, warning, divider);
        TStringLines frames;
        for (const auto& line : lines)
            if (line.find("TIMING_TIME(") != std::string::npos)
                frames.push_back(GetTagValue(line, "TIMING_TIME"));
        EXPECT_THAT(frames, ElementsAre("0,0.00000,0", "12,0.50000,264600", "-1,-0.25000,-27562", "3,0.75000,0"));

        TTimingsAndTextsRowRec moved = rows[1];
        moved.Time = 12.75f;
        fresh.AddTimingRec(moved);
        lines = original;
        EXPECT_THAT(ErrorOf([&] { fresh.ReplaceTimingsAndTextsInAsmLines(lines, true, warning, divider); }),
                    AllOf(HasSubstr("12.75000 cannot be computed"), HasSubstr("time base is unknown")));
        EXPECT_EQ(lines, original);
    }
}

// Rows that cannot be read are left out and named by their line; the rest are read.
TEST(TimingsAndTextsFile, ReadsTheRowsThatCanBeReadAndNamesTheLinesThatCannot)
{
    const std::string good = "DEFINE_TIMING TIMING_TIME(1,0,0) TIMING_ALIAS('') TIMING_CUSTOM(5) TIMING_STRING(0,s)";
    const TStringLines file =
        MakeFile({"s: DEFINE_STRING 'hi' END_STRING"},
                 {good, "DEFINE_TIMING TIMING_TIME(2,0,0) TIMING_ALIAS('') TIMING_CUSTOM() TIMING_STRING(0,_string2)",
                  "DEFINE_TIMING TIMING_TIME(3,0,0) TIMING_ALIAS('') TIMING_CUSTOM(99999999999) TIMING_STRING(0,s)",
                  good});
    TTimingsAndTextsFileContents contents;
    EXPECT_THAT(contents.ParseReadableTimingsFromAsmLines(file),
                ElementsAre("Line 7: '' is not a valid integer value",
                            "Line 8: '99999999999' is not a valid integer value"));
    EXPECT_THAT(Rows(contents), ElementsAre(Row(true, 1.0f, "", "", 5, false, "hi"), Row(true, 1.0f, "", "", 5, false, "hi")));

    // Strings that cannot be read leave no rows and one message.
    TTimingsAndTextsFileContents broken;
    EXPECT_THAT(broken.ParseReadableTimingsFromAsmLines(MakeFile({"s: DEFINE_STRING 'hi END_STRING"}, {good})),
                ElementsAre(HasSubstr("Invalid asm string")));
    EXPECT_EQ(broken.GetTimingsAndTextsRecordsCount(), 0);
}

TEST(TimingsAndTextsFile, RewritingEmptyRegionsAndBackLeavesTheFileAsItWas)
{
    const TStringLines file = {"; keep me", "; __STRINGS_START__", "; __STRINGS_END__", "; between",
                               "; __TIMINGS_START__", "; __TIMINGS_END__", "; after"};
    TTimingsAndTextsFileContents contents;
    contents.AddTimingRec(Row(true, 1.0f, "A", "", 5, false, "x"));
    TStringLines lines = file;
    bool warning = false;
    contents.ReplaceTimingsAndTextsInAsmLines(lines, false, warning, 10.0f);
    EXPECT_EQ(lines.size(), file.size() + 2);
    EXPECT_EQ(UserLines(lines), file);

    TTimingsAndTextsFileContents empty;
    empty.ReplaceTimingsAndTextsInAsmLines(lines, false, warning, 10.0f);
    EXPECT_EQ(lines, file);
    EXPECT_FALSE(warning);
}

TEST(TimingsAndTextsFile, EqualTextsShareAStringAndKeptTextsFollowTheChain)
{
    TTimingsAndTextsFileContents contents;
    contents.AddTimingRec(Row(true, 0, "", "", 0, true, "own"));     // keeps, nothing before: the empty text
    contents.AddTimingRec(Row(true, 1, "", "", 0, false, ""));
    contents.AddTimingRec(Row(true, 2, "", "", 0, false, "A"));
    contents.AddTimingRec(Row(true, 3, "", "", 0, true, "ignored")); // keeps "A"
    contents.AddTimingRec(Row(true, 4, "", "", 0, true, ""));        // still "A"
    contents.AddTimingRec(Row(true, 5, "", "", 0, false, "A"));
    contents.AddTimingRec(Row(true, 6, "", "", 0, false, ""));

    EXPECT_THAT(contents.GetStrings(),
                ElementsAre(TTimingsStringEntry{"_string0", "own"}, TTimingsStringEntry{"_string1", ""},
                            TTimingsStringEntry{"_string2", "A"}, TTimingsStringEntry{"_string3", "ignored"}));

    TStringLines timings;
    contents.WriteTimingsToAsmLines(timings, contents.GetStrings(), 1.0f);
    std::vector<std::string> named;
    for (const auto& line : timings)
        named.push_back(GetTagValue(line, TIMING_STRING_TAG));
    EXPECT_THAT(named, ElementsAre("1,_string1", "0,_string1", "0,_string2", "1,_string2", "1,_string2", "0,_string2",
                                   "0,_string1"));

    // Without a string for the empty text a leading kept row names no string.
    TTimingsAndTextsFileContents lone;
    lone.AddTimingRec(Row(true, 0, "", "", 0, true, "x"));
    lone.WriteTimingsToAsmLines(timings, lone.GetStrings(), 1.0f);
    EXPECT_EQ(GetTagValue(timings.at(0), TIMING_STRING_TAG), "1,");
}

TEST(TimingsAndTextsFile, TimingLinesHoldEveryPiece)
{
    struct TCase {
        TTimingsAndTextsRowRec Row;
        float Divider;
        std::string Line;
    };
    const TCase cases[] = {
        {Row(true, 12.5f, "ALIAS", "note", 42, false, ""), 22050.0f,
         "DEFINE_TIMING TIMING_TIME(12,0.50000,275625) TIMING_ALIAS('ALIAS') TIMING_CUSTOM(42) TIMING_STRING(0,)  ; note"},
        {Row(false, -1.25f, "", "", -3, true, ""), 100.0f,
         "; DEFINE_TIMING TIMING_TIME(-1,-0.25000,-125) TIMING_ALIAS('') TIMING_CUSTOM(-3) TIMING_STRING(1,)  ; "},
        {Row(true, -0.25f, "", "", 0, false, ""), 10.0f,
         "DEFINE_TIMING TIMING_TIME(0,-0.25000,-2) TIMING_ALIAS('') TIMING_CUSTOM(0) TIMING_STRING(0,)  ; "},
        // Frames as the engine computes them: 1.9 units of a divider of 10 are 19 frames.
        {Row(true, 1.9f, "", "a\tb\r\nc", 0, false, ""), 10.0f,
         "DEFINE_TIMING TIMING_TIME(1,0.90000,19) TIMING_ALIAS('') TIMING_CUSTOM(0) TIMING_STRING(0,)  ; abc"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ConvertTimingRecToAsmLine(c.Row, {}, c.Divider), c.Line);
        auto back = ConvertTimingLineToRec(c.Line, {});
        EXPECT_EQ(back.Time, c.Row.Time) << c.Line;
    }
}

TEST(TimingsAndTextsFile, StringBodiesAreQuotedOnlyWhenEveryCharacterAllowsIt)
{
    struct TCase {
        std::string Text;
        bool Wide;
        std::string Body;
        bool Warning;
    };
    const TCase cases[] = {
        {"Hello, world! ~\x7F", false, "'Hello, world! ~\x7F'", false},
        {"Hi", true, "72, 105", false},
        {"", false, "''", false},
        {"", true, "", false},
        // Plain ASCII written as numbers reads the same in byte mode: no question.
        {"a?", false, "97, 63", false},
        {"it's", false, "105, 116, 39, 115", false},
        {"\"\\`", false, "34, 92, 96", false},
        {"a\r\nb", false, "97, 13, 10, 98", false},
        {"made on\r\nLinux", false, "109, 97, 100, 101, 32, 111, 110, 13, 10, 76, 105, 110, 117, 120", false},
        {"\xC3\xA9", false, "233", true},
        {"\xF0\x9F\x98\x80", true, "55357, 56832", false},
        // Would end the body or move a region boundary when read again.
        {"END_STRING", false, "69, 78, 68, 95, 83, 84, 82, 73, 78, 71", false},
        {"__TIMINGS_END__", false, "95, 95, 84, 73, 77, 73, 78, 71, 83, 95, 69, 78, 68, 95, 95", false},
        {"caf\xC3\xA9\r\n", false, "99, 97, 102, 233, 13, 10", true},
    };
    for (const auto& c : cases) {
        bool warning = false;
        EXPECT_EQ(ConvertStringToAsm(c.Text, c.Wide, warning), c.Body) << c.Text;
        EXPECT_EQ(warning, c.Warning) << c.Text;
        // Bodies read back as the text, within a string line.
        TTimingsAndTextsFileContents contents;
        contents.ParseStringsFromAsmLines(MakeFile({"s: DEFINE_STRING " + c.Body + " END_STRING"}, {}));
        EXPECT_EQ(contents.GetStrings().at(0).Value, c.Text) << c.Body;
    }
    bool warning = true;
    ConvertStringToAsm("plain", false, warning);
    EXPECT_TRUE(warning) << "the warning is never cleared";
}

TEST(TimingsAndTextsFile, ReadsBothBodyForms)
{
    const std::pair<std::string, std::string> cases[] = {
        {"'Hello'", "Hello"},        {"  'a\\nb\\n'  ", "a\r\nb\r\n"}, {"''", ""},
        {"72, 105", "Hi"},           {"72 105", "Hi"},                {"\t72 ,105,", "Hi"},
        {"55357, 56832", "\xF0\x9F\x98\x80"},
    };
    for (const auto& [body, text] : cases)
        EXPECT_EQ(ConvertAsmToString(body), text) << body;
}

TEST(TimingsAndTextsFile, TagValues)
{
    const std::pair<std::string, std::string> cases[] = {
        {"X TIMING_CUSTOM(5) Y", "5"},      {"TIMING_CUSTOM (5)", ""},   {"X TIMING_CUSTOM", ""},
        {"TIMING_CUSTOM(5", "5"},           {"TIMING_CUSTOM()", ""},     {"TIMING_CUSTOM(1) TIMING_CUSTOM(2)", "1"},
    };
    for (const auto& [line, value] : cases)
        EXPECT_EQ(GetTagValue(line, TIMING_CUSTOM_TAG), value) << line;
}

TEST(TimingsAndTextsFile, EveryMalformedFileIsRejectedWithItsMessage)
{
    const std::string good = "DEFINE_TIMING TIMING_TIME(1,0.5,0) TIMING_ALIAS('') TIMING_CUSTOM(0) TIMING_STRING(0,s)";
    struct TCase {
        const char* What;
        TStringLines Lines;
        std::string Message;
    };
    const TCase cases[] = {
        {"no strings start", {"x", "; __STRINGS_END__", "; __TIMINGS_START__", "; __TIMINGS_END__"},
         "Invalid strings start/end"},
        {"strings start on the first line",
         {"; __STRINGS_START__", "; __STRINGS_END__", "; __TIMINGS_START__", "; __TIMINGS_END__"},
         "Invalid strings start/end"},
        {"strings end before start",
         {"x", "; __STRINGS_END__", "; __STRINGS_START__", "; __TIMINGS_START__", "; __TIMINGS_END__"},
         "Invalid strings start/end"},
        {"no timings end", {"x", "; __STRINGS_START__", "; __STRINGS_END__", "; __TIMINGS_START__"},
         "Invalid timings start/end"},
        {"timings before strings",
         {"x", "; __TIMINGS_START__", "; __TIMINGS_END__", "; __STRINGS_START__", "; __STRINGS_END__"},
         "Invalid stuff in asm lines! Strings must come BEFORE timings."},
        {"empty string line", MakeFile({"s: DEFINE_STRING 'a' END_STRING", ""}, {}),
         "Invalid line 4 in timings and texts file."},
        {"string line without END_STRING", MakeFile({"s: DEFINE_STRING 'a'"}, {}),
         "Invalid line 3 in timings and texts file."},
        {"string without a name", MakeFile({": DEFINE_STRING 'a' END_STRING"}, {}),
         "Invalid line 3 in timings and texts file."},
        {"names differing in case",
         MakeFile({"_string0: DEFINE_STRING 'a' END_STRING", "_STRING0: DEFINE_STRING 'b' END_STRING"}, {}),
         "Invalid timings and texts file, duplicate string name _STRING0"},
        {"unbalanced quote", MakeFile({"s: DEFINE_STRING 'abc END_STRING"}, {}), "Invalid asm string  'abc "},
        {"lone quote", MakeFile({"s: DEFINE_STRING ' END_STRING"}, {}), "Invalid asm string  ' "},
        {"empty number", MakeFile({"s: DEFINE_STRING 1,,2 END_STRING"}, {}), "Invalid stuff in asm string 1,,2 "},
        {"leading comma", MakeFile({"s: DEFINE_STRING ,1 END_STRING"}, {}), "Invalid stuff in asm string ,1 "},
        {"not a number", MakeFile({"s: DEFINE_STRING 72, x END_STRING"}, {}), "'x' is not a valid integer value"},
        {"beyond UTF-16", MakeFile({"s: DEFINE_STRING 70000 END_STRING"}, {}),
         "'70000' is not a valid UTF-16 code unit"},
        {"short timing line", MakeFile({}, {"; x"}), "Line 5: Invalid timing line ; x"},
        {"blank timing line", MakeFile({}, {good, "  "}), "Line 6: Invalid timing line   "},
        {"no DEFINE_TIMING", MakeFile({}, {"TIMING_TIME(1,0,0) TIMING_ALIAS('')"}),
         "Line 5: DEFINE_TIMING is missing, invalid timing line TIMING_TIME(1,0,0) TIMING_ALIAS('')"},
        {"no alias", MakeFile({}, {"DEFINE_TIMING TIMING_TIME(1,0,0) TIMING_CUSTOM(0) TIMING_STRING(0,s)"}),
         "Line 5: Invalid asm string "},
        {"empty custom value",
         MakeFile({}, {"DEFINE_TIMING TIMING_TIME(1,0,0) TIMING_ALIAS('') TIMING_CUSTOM() TIMING_STRING(0,s)"}),
         "Line 5: '' is not a valid integer value"},
        {"malformed custom value",
         MakeFile({}, {"DEFINE_TIMING TIMING_TIME(1,0,0) TIMING_ALIAS('') TIMING_CUSTOM(abc) TIMING_STRING(0,s)"}),
         "Line 5: 'abc' is not a valid integer value"},
        {"custom value beyond 32 bits",
         MakeFile({}, {"DEFINE_TIMING TIMING_TIME(1,0,0) TIMING_ALIAS('') TIMING_CUSTOM(2147483648) TIMING_STRING(0,s)"}),
         "Line 5: '2147483648' is not a valid integer value"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ErrorOf([&] { Parse(c.Lines); }), c.Message) << c.What;
}

TEST(TimingsAndTextsFile, ALineThatWouldNotReadBackIsRefusedAndNothingChanges)
{
    const TStringLines file = MakeFile({}, {});
    const std::pair<TTimingsAndTextsRowRec, std::string> cases[] = {
        {Row(true, 0, "A\r\nB", "", 0, false, ""),
         "Cannot write timings and texts, a line would contain a line break: "},
        {Row(true, 0, "", "see __STRINGS_END__", 0, false, ""),
         "Cannot write timings and texts, a line would contain the marker __STRINGS_END__: "},
    };
    for (const auto& [row, messageStart] : cases) {
        TTimingsAndTextsFileContents contents;
        contents.AddTimingRec(Row(true, 0, "", "", 0, false, "kept"));
        contents.AddTimingRec(row);
        TStringLines lines = file;
        bool warning = false;
        const std::string message =
            ErrorOf([&] { contents.ReplaceTimingsAndTextsInAsmLines(lines, false, warning, 1.0f); });
        EXPECT_EQ(message.substr(0, messageStart.size()), messageStart);
        EXPECT_EQ(lines, file);
    }
}

namespace {

struct TCommaDecimalPoint : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
};

// Switches the C++ global locale and, where one is installed, the C library's numeric
// locale to a decimal comma for the lifetime of the object.
class TDecimalCommaLocale {
public:
    TDecimalCommaLocale() : FOldGlobal(std::locale::global(std::locale(std::locale::classic(), new TCommaDecimalPoint)))
    {
        FOldNumeric = std::setlocale(LC_NUMERIC, nullptr);
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "fr_FR.utf8", "ru_RU.UTF-8"})
            if (std::setlocale(LC_NUMERIC, name)) {
                FCLocale = name;
                break;
            }
    }
    ~TDecimalCommaLocale()
    {
        std::setlocale(LC_NUMERIC, FOldNumeric.c_str());
        std::locale::global(FOldGlobal);
    }
    const std::string& CLocale() const { return FCLocale; }

private:
    std::locale FOldGlobal;
    std::string FOldNumeric;
    std::string FCLocale;
};

} // namespace

TEST(TimingsAndTextsFile, NumbersUseAPointWhateverTheLocale)
{
    TDecimalCommaLocale locale;
    std::ostringstream probe;
    probe << 0.5;
    ASSERT_EQ(probe.str(), "0,5") << "the C++ locale has a decimal comma";
    if (!locale.CLocale().empty()) {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "%.1f", 0.5);
        ASSERT_STREQ(buffer, "0,5") << locale.CLocale();
    } else {
        std::cout << "No C locale with a decimal comma installed; testing the C++ locale only\n";
    }

    const auto row = Row(true, 12.5f, "", "", 0, false, "");
    const std::string line = ConvertTimingRecToAsmLine(row, {}, 2.0f);
    EXPECT_EQ(GetTagValue(line, TIMING_TIME_TAG), "12,0.50000,25");
    EXPECT_EQ(ConvertTimingLineToRec(line, {}).Time, 12.5f);
    EXPECT_EQ(ConvertTimingLineToRec(
                  "DEFINE_TIMING TIMING_TIME(-3,-0.75000,0) TIMING_ALIAS('') TIMING_CUSTOM(0) TIMING_STRING(0,)", {})
                  .Time,
              -3.75f);
}

namespace {

using namespace std::string_literals;

// The editor's save and the next load, through a real file: rows go into fresh contents,
// the regions are replaced and the file is written and read again. Gives the rows read
// back, or the error of the save; a refused save leaves the lines as they were.
struct TSaveAndLoad {
    std::string Error;
    std::vector<TTimingsAndTextsRowRec> Rows;
};

TSaveAndLoad SaveAndLoad(const std::vector<TTimingsAndTextsRowRec>& ARows, bool AWide,
                         const TStringLines& AFile = MakeFile({}, {}))
{
    TTimingsAndTextsFileContents contents;
    contents.ParseStringsFromAsmLines(AFile);
    for (const auto& row : ARows)
        contents.AddTimingRec(row);
    TStringLines lines = AFile;
    bool warning = false;
    TSaveAndLoad result;
    result.Error = ErrorOf([&] { contents.ReplaceTimingsAndTextsInAsmLines(lines, AWide, warning, 22050.0f); });
    if (result.Error != "(no error)") {
        EXPECT_EQ(lines, AFile) << "a refused save changes nothing";
        return result;
    }
    result.Error.clear();
    static const TTempFolder folder;
    SaveLinesToFile(folder / "timings_and_texts.inc", lines);
    result.Rows = Rows(Parse(LoadLinesFromFile(folder / "timings_and_texts.inc")));
    return result;
}

// The rows as the format keeps them: a row that keeps the previous text shows it, and a
// comment loses its control characters and outer blanks.
std::vector<TTimingsAndTextsRowRec> AsKept(std::vector<TTimingsAndTextsRowRec> ARows)
{
    std::string previous;
    for (auto& row : ARows) {
        if (row.KeepPrevText)
            row.Text = previous;
        previous = row.Text;
        row.Comment = Trim(CleanCommentForAsm(row.Comment));
    }
    return ARows;
}

struct THostileCase {
    std::string Value;
    std::string Error; // start of the save's message; empty when the value must come back as it was
};

const std::string RefusedAlias = "Cannot write timings and texts, row 2: the alias ";

const THostileCase HostileAliases[] = {
    {"", ""},
    {"  padded  ", ""},
    {"it's 'quoted'", ""},
    {"'", ""},
    {"\"", ""},
    {"a(b,c", ""},
    {"#%define x", ""},
    {"back\\slash\\", ""},
    {"\t\x01\x7f", ""},
    {"a\0b"s, ""},
    {"\xC3\xA9 \xF0\x9F\x98\x80", ""},
    {"\xFF raw byte", ""},
    {"DEFINE_TIMING END_STRING DEFINE_STRING", ""},
    {")", RefusedAlias + ") holds \")\""},
    {"41)", RefusedAlias + "41) holds \")\""},
    {"a;b", RefusedAlias + "a;b holds \";\""},
    {"x\\ny", RefusedAlias + "x\\ny holds \"\\n\""},
    {"TIMING_CUSTOM", RefusedAlias + "TIMING_CUSTOM holds the tag TIMING_CUSTOM"},
    {"TIMING_STRING(1,x", RefusedAlias + "TIMING_STRING(1,x holds the tag TIMING_STRING"},
    {"a\r\nb", "Cannot write timings and texts, a line would contain a line break: "},
    {"__TIMINGS_END__", "Cannot write timings and texts, a line would contain the marker __TIMINGS_END__"},
};

const THostileCase HostileTexts[] = {
    {"", ""},
    {" ", ""},
    {"'", ""},
    {"''", ""},
    {"\"quoted\"", ""},
    {"a\\nb", ""},
    {"\r\n", ""},
    {"\n", ""},
    {"\r", ""},
    {"line\r\nbreak\n", ""},
    {"x END_STRING y", ""},
    {"DEFINE_STRING", ""},
    {"__STRINGS_END__", ""},
    {"__TIMINGS_START__", ""},
    {": ; ) ( , ? ` \\", ""},
    {"\t\x01\x1f\x7f", ""},
    {"\0"s, ""},
    {"\0\0"s, ""},
    {"0", ""},
    {"7", ""},
    {"1, 2", ""},
    {"\xC3\xA9\xF0\x9F\x98\x80\xEF\xBF\xBD", ""},
    {std::string(5000, 'w'), ""},
    {"\xFF", "Cannot write timings and texts, the text of string _string1 is not valid UTF-8"},
    {"\xC3", "Cannot write timings and texts, the text of string _string1 is not valid UTF-8"},
    {"\xED\xA0\x80", "Cannot write timings and texts, the text of string _string1 is not valid UTF-8"},
};

void ExpectSavedAndLoadedBack(const std::vector<TTimingsAndTextsRowRec>& ARows, const std::string& AError,
                              const std::string& AWhat)
{
    for (bool wide : {false, true}) {
        const TSaveAndLoad result = SaveAndLoad(ARows, wide);
        if (AError.empty()) {
            EXPECT_EQ(result.Error, "") << AWhat;
            EXPECT_EQ(result.Rows, AsKept(ARows)) << AWhat << (wide ? " (wide)" : " (byte)");
        } else {
            EXPECT_EQ(result.Error.substr(0, AError.size()), AError) << AWhat;
        }
    }
}

} // namespace

// Whatever a save accepts, the next load reads back as the same rows and texts.
TEST(TimingsAndTextsSaveAndLoad, HostileAliasesComeBackOrAreRefused)
{
    for (const auto& c : HostileAliases)
        ExpectSavedAndLoadedBack({Row(true, 1, "first", "c", 1, false, "one"), Row(false, 2, c.Value, "", 2, false, "")},
                                 c.Error, "alias " + c.Value);
}

TEST(TimingsAndTextsSaveAndLoad, HostileTextsComeBackOrAreRefused)
{
    for (const auto& c : HostileTexts)
        ExpectSavedAndLoadedBack({Row(true, 0, "", "", 0, false, "first"), Row(true, 1, "", "", 0, false, c.Value),
                                  Row(true, 2, "", "", 0, true, "own text"), Row(true, 3, "", "", 0, false, "first")},
                                 c.Error, "text " + c.Value);
}

// Every combination of the hostile values, with comments and times the format keeps.
TEST(TimingsAndTextsSaveAndLoad, RowsMixingHostileValuesComeBackOrAreRefused)
{
    const std::string comments[] = {"", "  padded\t", ";;) TIMING_CUSTOM(9) '", "a\r\nb\x01", "\xC3\xA9"};
    const float times[] = {0.0f, 12.5f, -1.25f, -0.5f, 3.03125f, 16777216.0f, -1e15f, 9.2e18f};
    std::vector<TTimingsAndTextsRowRec> rows;
    size_t n = 0;
    for (const auto& alias : HostileAliases)
        for (const auto& text : HostileTexts) {
            rows.clear();
            rows.push_back(Row(n % 2 == 0, times[n % std::size(times)], alias.Value, comments[n % std::size(comments)],
                               static_cast<int32_t>(n) - 300, n % 3 == 0, text.Value));
            rows.push_back(Row(true, 1, "", "", 0, false, text.Value + "x"));
            ++n;
            const std::string error = !text.Error.empty() ? "Cannot write timings and texts, the text of string"
                                      : !alias.Error.empty() ? "Cannot write timings and texts, "
                                                             : "";
            ExpectSavedAndLoadedBack(rows, error, "alias " + alias.Value + " text " + text.Value);
        }
}

TEST(TimingsAndTextsSaveAndLoad, TimesTheFileCannotHoldAreRefused)
{
    for (float time : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                       -std::numeric_limits<float>::infinity(), 1e19f, -1e30f}) {
        const TSaveAndLoad result = SaveAndLoad({Row(true, time, "", "", 0, false, "")}, false);
        EXPECT_THAT(result.Error, testing::StartsWith("Cannot write timings and texts, row 1: the time "));
        EXPECT_THAT(result.Error, testing::EndsWith(" is not a number the file can hold"));
    }
}

// Strings read from a file keep their names; new texts get names the file does not use
// yet, and a read name that a timing line cannot carry is refused.
TEST(TimingsAndTextsSaveAndLoad, NamesOfAReadFileStayUsable)
{
    const TStringLines file = MakeFile({"_STRING1: DEFINE_STRING 'a' END_STRING", "_string2: DEFINE_STRING 'b' END_STRING"}, {});
    const std::vector<TTimingsAndTextsRowRec> rows = {Row(true, 0, "", "", 0, false, "new"),
                                                      Row(true, 1, "", "", 0, false, "a"),
                                                      Row(true, 2, "", "", 0, false, "newer")};
    const TSaveAndLoad result = SaveAndLoad(rows, false, file);
    EXPECT_EQ(result.Error, "");
    EXPECT_EQ(result.Rows, rows);

    for (const char* name : {"a)b", "a;b"}) {
        const TSaveAndLoad bad =
            SaveAndLoad({Row(true, 0, "", "", 0, false, "a")}, false,
                        MakeFile({std::string(name) + ": DEFINE_STRING 'a' END_STRING"}, {}));
        EXPECT_EQ(bad.Error, "Cannot write timings and texts, row 1: the string name " + std::string(name) + " holds \"" +
                                 std::string(1, name[1]) + "\", which a timing line cannot carry");
    }
}
