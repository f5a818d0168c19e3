#pragma once

// The assembler include "timings_and_texts.inc": a table of named strings and a list of
// timing rows, each kept between two marker lines of an otherwise user-owned file.
//
//   ; __STRINGS_START__
//   _string0: DEFINE_STRING 'Hello' END_STRING
//   _string1: DEFINE_STRING 72, 105, 13, 10, 252 END_STRING
//   ; __STRINGS_END__
//   ; __TIMINGS_START__
//   DEFINE_TIMING TIMING_TIME(12,0.50000,264600) TIMING_ALIAS('INTRO') TIMING_CUSTOM(3) TIMING_STRING(0,_string0)  ; comment
//   ; __TIMINGS_END__
//
// Only the lines strictly between the markers are read and rewritten; every other line
// stays byte for byte. Numbers use "." as decimal separator whatever the locale. Every
// failure raises Exception with a message saying what is wrong.

#include "Common/UTextFiles.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// The file's name in the project folder.
inline constexpr const char* TIMINGS_AND_TEXTS_FILE_NAME = "timings_and_texts.inc";

inline constexpr const char* DEFINE_TIMING_TAG = "DEFINE_TIMING";
inline constexpr const char* TIMING_TIME_TAG = "TIMING_TIME";
inline constexpr const char* TIMING_ALIAS_TAG = "TIMING_ALIAS";
inline constexpr const char* TIMING_CUSTOM_TAG = "TIMING_CUSTOM";
inline constexpr const char* TIMING_STRING_TAG = "TIMING_STRING";
inline constexpr const char* DEFINE_STRING = "DEFINE_STRING";
inline constexpr const char* END_STRING = "END_STRING";
inline constexpr const char* STRING_BASE_NAME = "_string";

inline constexpr const char* STRINGS_START_MARKER = "__STRINGS_START__";
inline constexpr const char* STRINGS_END_MARKER = "__STRINGS_END__";
inline constexpr const char* TIMINGS_START_MARKER = "__TIMINGS_START__";
inline constexpr const char* TIMINGS_END_MARKER = "__TIMINGS_END__";

// One timing row.
struct TTimingsAndTextsRowRec {
    bool GenerateData = false;    // active; an inactive row is written commented out
    float Time = 0.0f;            // musical time
    std::string TimeAliasMacro;   // alias macro for this time, may be empty
    std::string Comment;          // written after the row
    int32_t CustomUniformValue = 0;
    bool KeepPrevText = false;    // show the text of the row before instead of its own
    std::string Text;             // UTF-8, may hold line breaks

    bool operator==(const TTimingsAndTextsRowRec&) const = default;
};

// One entry of the string table.
struct TTimingsStringEntry {
    std::string Name;
    std::string Value; // UTF-8

    bool operator==(const TTimingsStringEntry&) const = default;
};

// The string table: names compare without regard to case; entries stay in the order
// they were added.
using TTimingsStrings = std::vector<TTimingsStringEntry>;

class TTimingsAndTextsFileContents {
public:
    TTimingsAndTextsFileContents() = default;

    int GetTimingsAndTextsRecordsCount() const;
    // A copy of row Idx; an index outside the rows raises std::out_of_range.
    TTimingsAndTextsRowRec GetTimingsAndTextsRecords(int Idx) const;
    const TTimingsStrings& GetStrings() const { return FStrings; }

    // Locates the four marker lines and checks their order.
    static void FindLineIndicesFromAsmLines(const TStringLines& ALines, int& AStringsStartLineIdx,
                                            int& AStringsEndLineIdx, int& ATimingsStartLineIdx,
                                            int& ATimingsEndLineIdx);

    // Rebuilds the string table from the strings region. On failure the table is unchanged.
    void ParseStringsFromAsmLines(const TStringLines& ALines);
    // Rebuilds the rows from the timings region, naming texts through the string table
    // (parse the strings first). On failure the rows are unchanged and the message names
    // the line ("Line 12: ...", counted from 1 in the whole file).
    void ParseTimingsFromAsmLines(const TStringLines& ALines);
    // Reads the strings and every timing row that can be read; a row that cannot is left
    // out. Returns one message per problem ("Line 12: ..."); when the strings or the
    // markers cannot be read there are no rows and one message.
    TStringLines ParseReadableTimingsFromAsmLines(const TStringLines& ALines);

    // Appends a row; its text gets a new string unless a string with exactly that text
    // exists already.
    void AddTimingRec(const TTimingsAndTextsRowRec& ATimingRec);

    // One string line per table entry. In byte mode AWideCharWarning is set when a text
    // had to be written as numbers; it is never cleared.
    void WriteStringsToAsmLines(TStringLines& AStringsLines, bool AUseWideChars, bool& AWideCharWarning) const;
    // One timing line per row; rows that keep the previous text name the string of the
    // last text written before them.
    void WriteTimingsToAsmLines(TStringLines& ATimingsLines, const TTimingsStrings& AStrings,
                                float ATimeDivider, const std::map<float, int64_t>* AFileFrames = nullptr) const;
    // Rewrites both regions of a whole file's lines; every other line stays as it was.
    // With an unknown time divider (see TimeDividerIsKnown) each row keeps the frame that
    // the file gives its time; a time the file does not have raises. On failure ALines
    // is unchanged.
    void ReplaceTimingsAndTextsInAsmLines(TStringLines& ALines, bool AUseWideChars, bool& AWideCharWarning,
                                          float ATimeDivider) const;

private:
    static std::string TimingLineProblem(int ALineIndex, const std::string& AProblem);

    TTimingsStrings FStrings;
    std::vector<TTimingsAndTextsRowRec> FTimingsAndTextsRecords;
};

// Index of the first line that contains the text (case sensitive), or -1.
int IndexOfFirstLineContainingString(const TStringLines& AStrings, std::string_view ASearchForString);

// The text inside the parentheses right after the first occurrence of the tag, up to the
// next ")" or the end of the line; empty when the tag is missing or not followed by "(".
std::string GetTagValue(std::string_view ALine, std::string_view ATag);

// Split at the first comma (and for three parts, the rest again at its first comma);
// missing parts are empty and nothing is trimmed.
void GetTwoCommaSeparatedValues(std::string_view AInput, std::string& AFirst, std::string& ASecond);
void GetThreeCommaSeparatedValues(std::string_view AInput, std::string& AFirst, std::string& ASecond,
                                  std::string& AThird);

// Reads an assembler string body: 'quoted text' (with \n read as CR LF) or UTF-16 code
// units as decimal numbers separated by commas or blanks. Returns UTF-8.
std::string ConvertAsmToString(std::string_view AInput);

// True when every code unit is 32..127 and none of " ' ? \ `.
bool AllCharsGoNicelyToAsmString(std::u16string_view AUnicodeString);

// Writes an assembler string body for UTF-8 text: quoted in byte mode when every
// character allows it, else UTF-16 code units as ", "-separated decimal numbers (then, in
// byte mode, AWideCharWarning is set when a character lies beyond ASCII).
std::string ConvertStringToAsm(std::string_view AString, bool AUseWideChars, bool& AWideCharWarning);

TTimingsAndTextsRowRec ConvertTimingLineToRec(std::string_view ALine, const TTimingsStrings& AStrings);

// Name of the first string whose text equals AValue byte for byte, or "".
std::string FindStringsNameForValue(const TTimingsStrings& AStrings, std::string_view AValue);

// The comment with every character below code 32 removed.
std::string CleanCommentForAsm(std::string_view AString);

// The frame of each musical time as the timing rows of a file's lines give it.
using TTimingFrames = std::map<float, int64_t>;
TTimingFrames ReadFramesOfTimingLines(const TStringLines& ALines);

// Whether frames can be computed from the divider: finite and above 0 (an engine whose
// project did not load has 0).
bool TimeDividerIsKnown(float ATimeDivider);

// One timing line. The frame is the time times the divider; with an unknown divider it is
// the frame AFileFrames gives the time, and without one there it raises.
std::string ConvertTimingRecToAsmLine(const TTimingsAndTextsRowRec& ARec, const TTimingsStrings& AStrings,
                                      float ATimeDivider, const TTimingFrames* AFileFrames = nullptr);
