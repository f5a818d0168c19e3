/*
 * Reads the strings and timings regions of assembler source lines into records, and writes records
 * back into those regions, leaving the lines outside them alone. Four marker lines bound the
 * regions, and both directions locate them first. Reading must take the strings before the
 * timings, because a row names its string and the row's text is looked up in the table read so
 * far. Writing goes the other way: a row's text is searched in the table to find the name to
 * write. The checks before writing mirror the parser's rules, so a row or string that would read
 * back differently raises Exception instead of being written.
 */
#include "UTimingsAndTextsData.h"

#include <algorithm>

#include "Common/UExceptions.h"
#include "Common/UStringHelpers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

constexpr char16_t ReplacementCharacter = 0xFFFD;
// The region boundaries, gathered so that ConvertStringToAsm and CheckLineCanBeWritten test for
// the same four texts. A marker is found anywhere within a line, so no written content may contain
// one.
constexpr const char* Markers[] = {STRINGS_START_MARKER, STRINGS_END_MARKER, TIMINGS_START_MARKER,
                                   TIMINGS_END_MARKER};

bool Contains(std::string_view AText, std::string_view APart)
{
    return AText.find(APart) != std::string_view::npos;
}

// ---- UTF-8 <-> UTF-16 ------------------------------------------------------------------

// Malformed UTF-8 becomes U+FFFD, one per offending byte.
std::u16string Utf8ToUtf16(std::string_view AText)
{
    std::u16string result;
    // The byte count is an upper bound for the units: one to three bytes give one unit, four bytes
    // give two, and an offending byte gives one.
    result.reserve(AText.size());
    size_t i = 0;
    const size_t n = AText.size();
    while (i < n) {
        const unsigned char lead = static_cast<unsigned char>(AText[i]);
        if (lead < 0x80) {
            result += static_cast<char16_t>(lead);
            ++i;
            continue;
        }
        int length = 0;
        char32_t code = 0;
        char32_t minimum = 0;
        // The ranges leave out lead bytes that can never start a valid sequence: stray
        // continuation bytes, 0xC0 and 0xC1 (always overlong) and 0xF5 upwards (beyond U+10FFFF).
        // For those length stays 0, which makes the sequence invalid below.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            code = lead & 0x1F;
            minimum = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            code = lead & 0x0F;
            minimum = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            code = lead & 0x07;
            minimum = 0x10000;
        }
        // The length test comes before the loop, so a sequence cut off by the end of the text is
        // rejected without reading past it.
        bool valid = length > 0 && i + length <= n;
        for (int k = 1; valid && k < length; ++k) {
            const unsigned char next = static_cast<unsigned char>(AText[i + k]);
            if ((next & 0xC0) != 0x80)
                valid = false;
            else
                code = (code << 6) | (next & 0x3F);
        }
        // Rejects overlong forms, codes past the Unicode range and encoded surrogates. For example
        // E0 80 80 decodes to 0, below the minimum 0x800 for three bytes. IsValidUtf8 depends on
        // this strictness, since a tolerated overlong form would be silently rewritten.
        if (valid && (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)))
            valid = false;
        if (!valid) {
            result += ReplacementCharacter;
            // Moves on by one byte, not by the expected length, so that a good character inside
            // the broken sequence survives: E2 82 41 gives two replacement characters and then
            // "A".
            ++i;
            continue;
        }
        // Codes beyond 16 bits become a surrogate pair. U+1F600 less 0x10000 is 0xF600; its upper
        // bits 0x3D give 0xD83D and its lower ten bits 0x200 give 0xDE00.
        if (code >= 0x10000) {
            code -= 0x10000;
            result += static_cast<char16_t>(0xD800 + (code >> 10));
            result += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
        } else {
            result += static_cast<char16_t>(code);
        }
        i += length;
    }
    return result;
}

// Appends one code point as one to four bytes, six bits in each continuation byte. U+20AC takes
// the third branch and becomes E2 82 AC. The function does not reject surrogates; Utf16ToUtf8
// replaces unpaired ones before calling it.
void AppendUtf8(std::string& AResult, char32_t ACode)
{
    if (ACode < 0x80) {
        AResult += static_cast<char>(ACode);
    } else if (ACode < 0x800) {
        AResult += static_cast<char>(0xC0 | (ACode >> 6));
        AResult += static_cast<char>(0x80 | (ACode & 0x3F));
    } else if (ACode < 0x10000) {
        AResult += static_cast<char>(0xE0 | (ACode >> 12));
        AResult += static_cast<char>(0x80 | ((ACode >> 6) & 0x3F));
        AResult += static_cast<char>(0x80 | (ACode & 0x3F));
    } else {
        AResult += static_cast<char>(0xF0 | (ACode >> 18));
        AResult += static_cast<char>(0x80 | ((ACode >> 12) & 0x3F));
        AResult += static_cast<char>(0x80 | ((ACode >> 6) & 0x3F));
        AResult += static_cast<char>(0x80 | (ACode & 0x3F));
    }
}

// An unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view AText)
{
    std::string result;
    result.reserve(AText.size());
    for (size_t i = 0; i < AText.size(); ++i) {
        const char16_t unit = AText[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < AText.size() && AText[i + 1] >= 0xDC00 &&
            AText[i + 1] <= 0xDFFF) {
            // Undoes the split made in Utf8ToUtf16: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
            // 0x1F600. The extra increment skips the low half, which would otherwise be seen as
            // unpaired on the next pass.
            AppendUtf8(result, 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (AText[i + 1] - 0xDC00));
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            AppendUtf8(result, ReplacementCharacter);
        } else {
            AppendUtf8(result, unit);
        }
    }
    return result;
}

// ---- Numbers, always with "." and never through the locale ------------------------------

// Numbers may start with blanks and a "+", which from_chars does not take.
std::string_view WithoutNumberPrefix(std::string_view AText)
{
    while (!AText.empty() && (AText.front() == ' ' || AText.front() == '\t'))
        AText.remove_prefix(1);
    // A "+" before "-" is kept, so "+-5" fails in from_chars instead of reading as -5. A lone "+"
    // is kept as well and fails the same way.
    if (AText.size() > 1 && AText.front() == '+' && AText[1] != '-')
        AText.remove_prefix(1);
    return AText;
}

// Leading blanks and a "+" are accepted; anything after the digits is not.
template <typename TInteger>
bool TryReadInteger(std::string_view AText, TInteger& AValue)
{
    const std::string_view text = WithoutNumberPrefix(AText);
    if (text.empty())
        return false;
    // Requires the whole text to be consumed, so "12 " and "12x" fail. On such a failure AValue
    // may already hold the leading digits (12 here), so callers must not rely on it after false.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), AValue, 10);
    return error == std::errc() && end == text.data() + text.size();
}

int32_t StrToInt(std::string_view AText)
{
    int32_t value = 0;
    if (!TryReadInteger(AText, value))
        throw Exception("'" + std::string(AText) + "' is not a valid integer value");
    return value;
}

// A finite decimal number such as "0.50000", "-1.25" or "1e3"; false for anything else.
bool TryReadDecimal(std::string_view AText, double& AValue)
{
    const std::string_view text = WithoutNumberPrefix(AText);
    if (text.empty())
        return false;
    // Parsed into a local so that AValue is untouched on failure. The finite test is needed
    // because from_chars also accepts "inf" and "nan".
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return false;
    AValue = value;
    return true;
}

template <typename TInteger>
std::string IntToStr(TInteger AValue)
{
    // Large enough for every 64-bit value, which needs at most 20 characters with its sign, so the
    // error code can be ignored.
    char buffer[32];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, AValue);
    (void)error;
    return std::string(buffer, end);
}

// Fixed notation with five decimals and "." as separator.
std::string FixedFiveDecimals(double AValue)
{
    // The largest double has 309 digits before the point; with sign, point and five decimals it
    // still fits.
    char buffer[400];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, AValue, std::chars_format::fixed, 5);
    if (error != std::errc())
        return "0.00000";
    return std::string(buffer, end);
}

// Truncation toward zero that stays defined for every input: not-a-number gives 0 and
// values beyond the 64-bit range give its bounds.
int64_t TruncToInt64(double AValue)
{
    if (std::isnan(AValue))
        return 0;
    // The literal is not representable as a double and rounds up to 2^63, one past the largest
    // int64_t. The comparison must therefore include equality, or 2^63 itself would reach the
    // cast, where the conversion is undefined.
    if (AValue >= 9223372036854775807.0)
        return std::numeric_limits<int64_t>::max();
    if (AValue <= -9223372036854775808.0)
        return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(AValue);
}

// ---- String bodies -----------------------------------------------------------------------

// Reads the numeric form: decimal UTF-16 code units separated by commas and blanks. Two
// commas in a row (or a leading comma) make an empty item, which is an error; no items
// make the empty text.
std::string ConvertAsmNumbersToString(std::string_view ABody, std::string_view AInputForMessages)
{
    std::u16string units;
    size_t i = 0;
    const size_t n = ABody.size();
    // True at the start and after each comma. A comma met while it is true has no item before it
    // and raises Exception. Blanks alone also separate items and a trailing comma passes, so "72,
    // 105", "72 105" and "72, 105," all give "Hi".
    bool expectItem = true;
    for (;;) {
        while (i < n && IsBlankOrControl(ABody[i]))
            ++i;
        if (i >= n)
            break;
        if (ABody[i] == ',') {
            if (expectItem)
                throw Exception("Invalid stuff in asm string" + std::string(AInputForMessages));
            expectItem = true;
            ++i;
            continue;
        }
        const size_t start = i;
        while (i < n && ABody[i] != ',' && !IsBlankOrControl(ABody[i]))
            ++i;
        const std::string_view item = ABody.substr(start, i - start);
        const int32_t value = StrToInt(item);
        if (value < 0 || value > 0xFFFF)
            throw Exception("'" + std::string(item) + "' is not a valid UTF-16 code unit");
        units += static_cast<char16_t>(value);
        expectItem = false;
    }
    // Units are collected first and converted together, because a character beyond U+FFFF is
    // written as two numbers: "55357, 56832" must be joined into one four-byte character.
    return Utf16ToUtf8(units);
}

// Body of a line of the strings region. Unlike an alias, a string may be empty or a single
// code unit below 10, which the numeric form writes as an empty body or a single digit.
std::string ConvertStringBodyToString(std::string_view ABody)
{
    // Only the quoted form goes through ConvertAsmToString, which refuses bodies shorter than two
    // characters. A body such as "7" or an empty one is valid here, so the numeric reader is
    // called directly.
    const std::string trimmed = Trim(ABody);
    if (!trimmed.empty() && trimmed.front() == '\'')
        return ConvertAsmToString(ABody);
    return ConvertAsmNumbersToString(trimmed, ABody);
}

// Lines we write must come back as the same lines: a line break would split a row, and a
// marker text would move a region boundary on the next read.
void CheckLineCanBeWritten(const std::string& ALine)
{
    if (ALine.find_first_of("\r\n") != std::string::npos)
        throw Exception("Cannot write timings and texts, a line would contain a line break: " + ALine);
    for (const char* marker : Markers)
        if (Contains(ALine, marker))
            throw Exception("Cannot write timings and texts, a line would contain the marker " + std::string(marker) +
                            ": " + ALine);
}

// Text of the string with this name (compared without regard to case), or "".
std::string FindStringsValueForName(const TTimingsStrings& AStrings, std::string_view AName)
{
    for (const auto& entry : AStrings)
        if (SameText(entry.Name, AName))
            return entry.Value;
    return std::string();
}

// Tells a string that exists with an empty text from a name that is not there, which
// FindStringsValueForName cannot, as it returns "" for both.
bool HasStringName(const TTimingsStrings& AStrings, std::string_view AName)
{
    for (const auto& entry : AStrings)
        if (SameText(entry.Name, AName))
            return true;
    return false;
}

// 1-based position of the first occurrence, 0 when there is none.
size_t Pos(std::string_view APart, std::string_view AText)
{
    // The 1-based result lets ParseStringsFromAsmLines check presence and order in one chain of
    // comparisons, since 0 for "not found" is smaller than every real position.
    size_t at = AText.find(APart);
    return at == std::string_view::npos ? 0 : at + 1;
}

// True when the text is well-formed UTF-8 (no overlong forms, no surrogates).
bool IsValidUtf8(std::string_view AText)
{
    // The decoder turns each malformed byte into U+FFFD, which encodes to three other bytes, so a
    // malformed text cannot survive the round trip unchanged. A genuine U+FFFD in the text does.
    return Utf16ToUtf8(Utf8ToUtf16(AText)) == AText;
}

// Why a row cannot be written so that it reads back the same, or "" when it can. The
// alias is written between quotes, up to the next ")" and before the comment's ";"; the
// string name in TIMING_STRING runs to the next ")" as well.
std::string WhyRowCannotBeWritten(const TTimingsAndTextsRowRec& ARec, std::string_view AStringName)
{
    // The whole part of the time is written as a 64-bit integer, so the magnitude must stay below
    // 2^63; beyond that TruncToInt64 would clamp it and a different time would be read back.
    if (!std::isfinite(ARec.Time) || std::fabs(static_cast<double>(ARec.Time)) >= 9223372036854775808.0)
        return "the time " + FixedFiveDecimals(ARec.Time) + " is not a number the file can hold";
    const std::string& alias = ARec.TimeAliasMacro;
    // ConvertTimingLineToRec ends the value at ")", starts the comment at the first ";" and turns
    // backslash-n into a line break, so each of these would change the alias on reading.
    for (const char* breaking : {")", ";", "\\n"})
        if (Contains(alias, breaking))
            return "the alias " + alias + " holds \"" + breaking + "\", which a timing line cannot carry";
    // GetTagValue takes the first occurrence of a tag in the line. A tag text inside the alias
    // could be found ahead of the real tag that follows it, and the value would then come from the
    // wrong place.
    for (const char* tag : {TIMING_TIME_TAG, TIMING_ALIAS_TAG, TIMING_CUSTOM_TAG, TIMING_STRING_TAG})
        if (Contains(alias, tag))
            return "the alias " + alias + " holds the tag " + tag + ", which a timing line cannot carry";
    for (const char* breaking : {")", ";"})
        if (Contains(AStringName, breaking))
            return "the string name " + std::string(AStringName) + " holds \"" + breaking +
                   "\", which a timing line cannot carry";
    return std::string();
}

// The musical time and the frame of a TIMING_TIME value ("whole,fraction,frames"); parts
// that do not read count as 0. False when the frame part does not read.
bool ReadTimingTime(std::string_view ATimeValue, float& ATime, int64_t& AFrames)
{
    std::string whole, fraction, frames;
    GetThreeCommaSeparatedValues(ATimeValue, whole, fraction, frames);
    int64_t wholeValue = 0;
    if (!TryReadInteger(whole, wholeValue))
        wholeValue = 0;
    double fractionValue = 0;
    if (!TryReadDecimal(fraction, fractionValue))
        fractionValue = 0;
    // The parts are added as they stand, so a negative time needs its sign on both: -1.25 is
    // written as "-1,-0.25000". For -0.5 the whole part is "0" and the sign survives only in the
    // fraction.
    ATime = static_cast<float>(static_cast<double>(wholeValue) + fractionValue);
    AFrames = 0;
    return TryReadInteger(Trim(frames), AFrames);
}

} // namespace

// ---- Free functions of the format ----------------------------------------------------------

int IndexOfFirstLineContainingString(const TStringLines& AStrings, std::string_view ASearchForString)
{
    // Matches anywhere in a line and stops at the first hit, so a marker may be surrounded by
    // other text and later repeats of it are ignored.
    for (size_t i = 0; i < AStrings.size(); ++i)
        if (Contains(AStrings[i], ASearchForString))
            return static_cast<int>(i);
    return -1;
}

// Returns the text between the parentheses directly after the first ATag, untrimmed. The result is
// "" when the tag is absent or not followed at once by "(". Without a ")" the value runs to the
// end of the line. Values cannot nest parentheses, as the first ")" ends them.
std::string GetTagValue(std::string_view ALine, std::string_view ATag)
{
    size_t at = ALine.find(ATag);
    if (at == std::string_view::npos)
        return std::string();
    size_t open = at + ATag.size();
    if (open >= ALine.size() || ALine[open] != '(')
        return std::string();
    size_t close = ALine.find(')', open + 1);
    if (close == std::string_view::npos)
        close = ALine.size();
    return std::string(ALine.substr(open + 1, close - open - 1));
}

void GetTwoCommaSeparatedValues(std::string_view AInput, std::string& AFirst, std::string& ASecond)
{
    SplitStringInTwo(AInput, ",", AFirst, ASecond);
}

// Splits twice at a comma, the second time on what remained after the first. "12,0.50000,375" thus
// yields "12", "0.50000" and "375", the layout that ReadTimingTime expects.
void GetThreeCommaSeparatedValues(std::string_view AInput, std::string& AFirst, std::string& ASecond,
                                  std::string& AThird)
{
    std::string rest;
    SplitStringInTwo(AInput, ",", AFirst, rest);
    SplitStringInTwo(rest, ",", ASecond, AThird);
}

// Accepts the quoted form ('Hi') and the numeric form (72, 105). The minimum of two characters
// keeps a single quote from counting as both opening and closing quote, and keeps the length of
// the quoted part from going below zero.
std::string ConvertAsmToString(std::string_view AInput)
{
    const std::string body = Trim(AInput);
    if (body.size() < 2)
        throw Exception("Invalid asm string " + std::string(AInput));
    if (body.front() == '\'') {
        if (body.back() != '\'')
            throw Exception("Invalid asm string " + std::string(AInput));
        std::string_view quoted = std::string_view(body).substr(1, body.size() - 2);
        std::string result;
        result.reserve(quoted.size());
        for (size_t i = 0; i < quoted.size(); ++i) {
            if (quoted[i] == '\\' && i + 1 < quoted.size() && quoted[i + 1] == 'n') {
                result += "\r\n";
                ++i;
            } else {
                result += quoted[i];
            }
        }
        return result;
    }
    return ConvertAsmNumbersToString(body, AInput);
}

// Decides whether a text may be written between quotes: units from 32 to 127, less a few
// punctuation characters. The backslash has to be among those, because ConvertAsmToString would
// read a backslash followed by "n" as a line break.
bool AllCharsGoNicelyToAsmString(std::u16string_view AUnicodeString)
{
    for (char16_t c : AUnicodeString) {
        if (c < 32 || c > 127)
            return false;
        if (c == '"' || c == '\'' || c == '?' || c == '\\' || c == '`')
            return false;
    }
    return true;
}

// Writes "Hi" as 'Hi', or as 72, 105 when wide characters are requested or quoting is not
// possible. An empty text becomes '' or, in wide mode, an empty body, which
// ConvertStringBodyToString accepts. AWideCharWarning is set but never cleared here, so one flag
// can gather the outcome over many strings.
std::string ConvertStringToAsm(std::string_view AString, bool AUseWideChars, bool& AWideCharWarning)
{
    const std::u16string units = Utf8ToUtf16(AString);
    // END_STRING or a marker inside a quoted body would be taken for the end of the body or
    // a region boundary when the file is read again; the numeric form cannot contain them.
    bool quotable = AllCharsGoNicelyToAsmString(units) && !Contains(AString, END_STRING);
    for (const char* marker : Markers)
        quotable = quotable && !Contains(AString, marker);
    if (!AUseWideChars && quotable)
        return "'" + std::string(AString) + "'";
    std::string result;
    for (size_t i = 0; i < units.size(); ++i) {
        if (i > 0)
            result += ", ";
        result += IntToStr(static_cast<int>(units[i]));
    }
    // Plain ASCII (a line break, a quote) is written as numbers as well, and reads the
    // same in byte mode; only characters beyond ASCII need wide characters.
    const bool beyondAscii = std::any_of(units.begin(), units.end(), [](char16_t AUnit) { return AUnit > 127; });
    if (!AUseWideChars && beyondAscii)
        AWideCharWarning = true;
    return result;
}

// Reads one row. AStrings must already hold the file's strings, because the row carries only a
// name; an unknown name gives an empty text without an error. An unreadable time counts as 0,
// whereas an unreadable custom value or alias raises Exception.
TTimingsAndTextsRowRec ConvertTimingLineToRec(std::string_view ALine, const TTimingsStrings& AStrings)
{
    TTimingsAndTextsRowRec rec;
    std::string line = Trim(ALine);
    if (line.size() < 10)
        throw Exception("Invalid timing line " + std::string(ALine));
    // A leading ";" marks a row kept in the file but switched off. It is removed before the prefix
    // test, and before the search for the comment, which would otherwise start at this semicolon.
    if (line.front() == ';') {
        line = Trim(std::string_view(line).substr(1));
        rec.GenerateData = false;
    } else {
        rec.GenerateData = true;
    }
    if (line.rfind(DEFINE_TIMING_TAG, 0) != 0)
        throw Exception("DEFINE_TIMING is missing, invalid timing line " + std::string(ALine));

    const std::string timeValue = GetTagValue(line, TIMING_TIME_TAG);
    const std::string aliasValue = GetTagValue(line, TIMING_ALIAS_TAG);
    const std::string customValue = GetTagValue(line, TIMING_CUSTOM_TAG);
    const std::string stringValue = GetTagValue(line, TIMING_STRING_TAG);

    const size_t semicolon = line.find(';');
    if (semicolon != std::string::npos)
        rec.Comment = Trim(std::string_view(line).substr(semicolon + 1));

    int64_t frames = 0;
    // The frame is read but not stored in the record. ConvertTimingRecToAsmLine computes it anew
    // from the time, or takes it from ReadFramesOfTimingLines.
    ReadTimingTime(timeValue, rec.Time, frames);

    rec.CustomUniformValue = StrToInt(customValue);

    std::string keepPrevText, stringName;
    GetTwoCommaSeparatedValues(stringValue, keepPrevText, stringName);
    // Only the exact text "0" turns this off; every other value counts as keeping the previous
    // text.
    rec.KeepPrevText = keepPrevText != "0";
    rec.Text = FindStringsValueForName(AStrings, stringName);

    rec.TimeAliasMacro = ConvertAsmToString(aliasValue);
    return rec;
}

// Compares texts exactly and returns the first match. If two strings hold the same text, a row
// that was read through the second name is written with the first one; its text stays the same. ""
// means that no string has this text.
std::string FindStringsNameForValue(const TTimingsStrings& AStrings, std::string_view AValue)
{
    for (const auto& entry : AStrings)
        if (entry.Value == AValue)
            return entry.Name;
    return std::string();
}

std::string CleanCommentForAsm(std::string_view AString)
{
    std::string result;
    result.reserve(AString.size());
    // Drops control characters, tabs and line breaks included, since a line break would split the
    // row. The cast matters where char is signed: bytes of UTF-8 characters would be negative and
    // be dropped too.
    for (char c : AString)
        if (static_cast<unsigned char>(c) >= 32)
            result += c;
    return result;
}

// Zero, negative, infinite and not-a-number dividers all count as unknown.
// ReplaceTimingsAndTextsInAsmLines and ConvertTimingRecToAsmLine both ask here, so the file's
// frames are collected in just the cases where they are needed.
bool TimeDividerIsKnown(float ATimeDivider)
{
    return std::isfinite(ATimeDivider) && ATimeDivider > 0;
}

// Collects the frame that the file gives for each time, rows switched off with ";" included. Lines
// without a readable frame are skipped, and invalid markers give an empty result instead of an
// exception.
TTimingFrames ReadFramesOfTimingLines(const TStringLines& ALines)
{
    TTimingFrames result;
    int stringsStart, stringsEnd, timingsStart, timingsEnd;
    try {
        TTimingsAndTextsFileContents::FindLineIndicesFromAsmLines(ALines, stringsStart, stringsEnd, timingsStart,
                                                                  timingsEnd);
    } catch (const Exception&) {
        return result;
    }
    for (int i = timingsStart + 1; i < timingsEnd; ++i) {
        const std::string timeValue = GetTagValue(ALines[static_cast<size_t>(i)], TIMING_TIME_TAG);
        float time = 0;
        int64_t frames = 0;
        // A time can be infinite even though both its parts read, for instance when a fraction of
        // 1e300 overflows the float; such a line gives no entry.
        if (!timeValue.empty() && ReadTimingTime(timeValue, time, frames) && std::isfinite(time))
            result.emplace(time, frames);
    }
    return result;
}

// Builds one row in the form that ConvertTimingLineToRec reads. With time 12.5 and divider 30 the
// product is 375, so the time value becomes (12,0.50000,375). With an unknown divider AFileFrames
// must hold the exact time, otherwise Exception is raised.
std::string ConvertTimingRecToAsmLine(const TTimingsAndTextsRowRec& ARec, const TTimingsStrings& AStrings,
                                      float ATimeDivider, const TTimingFrames* AFileFrames)
{
    const std::string stringName = FindStringsNameForValue(AStrings, ARec.Text);
    const std::string problem = WhyRowCannotBeWritten(ARec, stringName);
    if (!problem.empty())
        throw Exception("Cannot write timings and texts, " + problem);
    const double time = ARec.Time;
    const double whole = std::trunc(time);
    // Keeps the sign of the time, because trunc rounds toward zero. A fraction such as 0.999997
    // prints as 1.00000, which ReadTimingTime adds to the whole part like any other.
    const double fraction = std::isfinite(time) ? time - whole : 0.0;
    // Multiplied in single precision like the engine's conversion of musical time to
    // frames, so both give the same frame for the same time.
    int64_t frames = 0;
    if (TimeDividerIsKnown(ATimeDivider)) {
        const float product = ARec.Time * ATimeDivider;
        frames = TruncToInt64(product);
    } else {
        // Without a time base the frame cannot be computed; the file's own frame for the
        // same time is still right.
        const auto known = AFileFrames ? AFileFrames->find(ARec.Time) : TTimingFrames::const_iterator();
        // The null test has to come first: without a map, known is a default-constructed iterator
        // that must not be compared or dereferenced.
        if (!AFileFrames || known == AFileFrames->end())
            throw Exception("Cannot write timings and texts: the frame of time " + FixedFiveDecimals(ARec.Time) +
                            " cannot be computed, the project's time base is unknown (did its configuration "
                            "load?); no row of the file has that time");
        frames = known->second;
    }

    std::string line;
    if (!ARec.GenerateData)
        line += "; ";
    line += DEFINE_TIMING_TAG;
    line += " ";
    line += std::string(TIMING_TIME_TAG) + "(" + IntToStr(TruncToInt64(whole)) + "," + FixedFiveDecimals(fraction) +
            "," + IntToStr(frames) + ") ";
    line += std::string(TIMING_ALIAS_TAG) + "('" + ARec.TimeAliasMacro + "') ";
    line += std::string(TIMING_CUSTOM_TAG) + "(" + IntToStr(ARec.CustomUniformValue) + ") ";
    line += std::string(TIMING_STRING_TAG) + "(" + (ARec.KeepPrevText ? "1" : "0") + "," + stringName +
            ") ";
    line += " ; " + CleanCommentForAsm(ARec.Comment);
    return line;
}

// ---- TTimingsAndTextsFileContents -----------------------------------------------------------

int TTimingsAndTextsFileContents::GetTimingsAndTextsRecordsCount() const
{
    return static_cast<int>(FTimingsAndTextsRecords.size());
}

TTimingsAndTextsRowRec TTimingsAndTextsFileContents::GetTimingsAndTextsRecords(int Idx) const
{
    // A negative index is refused here so that the message shows it as given; cast to size_t it
    // would appear as a huge number. An index past the end raises out_of_range from at().
    if (Idx < 0)
        throw std::out_of_range("Timing row index " + std::to_string(Idx) + " out of range");
    return FTimingsAndTextsRecords.at(static_cast<size_t>(Idx));
}

// Guarantees strings start < strings end < timings start < timings end, or raises Exception. A
// marker that is not found gives -1 and fails the same tests; a start marker on the very first
// line (index 0) is refused too. Directly adjacent markers are fine and mean an empty region.
void TTimingsAndTextsFileContents::FindLineIndicesFromAsmLines(const TStringLines& ALines, int& AStringsStartLineIdx,
                                                               int& AStringsEndLineIdx, int& ATimingsStartLineIdx,
                                                               int& ATimingsEndLineIdx)
{
    AStringsStartLineIdx = IndexOfFirstLineContainingString(ALines, STRINGS_START_MARKER);
    AStringsEndLineIdx = IndexOfFirstLineContainingString(ALines, STRINGS_END_MARKER);
    ATimingsStartLineIdx = IndexOfFirstLineContainingString(ALines, TIMINGS_START_MARKER);
    ATimingsEndLineIdx = IndexOfFirstLineContainingString(ALines, TIMINGS_END_MARKER);
    if (AStringsStartLineIdx <= 0 || AStringsEndLineIdx <= AStringsStartLineIdx)
        throw Exception("Invalid strings start/end");
    if (ATimingsStartLineIdx <= 0 || ATimingsEndLineIdx <= ATimingsStartLineIdx)
        throw Exception("Invalid timings start/end");
    if (AStringsEndLineIdx >= ATimingsStartLineIdx)
        throw Exception("Invalid stuff in asm lines! Strings must come BEFORE timings.");
}

void TTimingsAndTextsFileContents::ParseStringsFromAsmLines(const TStringLines& ALines)
{
    int stringsStart, stringsEnd, timingsStart, timingsEnd;
    FindLineIndicesFromAsmLines(ALines, stringsStart, stringsEnd, timingsStart, timingsEnd);
    const size_t defineLength = std::string_view(DEFINE_STRING).size();

    TTimingsStrings strings;
    for (int i = stringsStart + 1; i < stringsEnd; ++i) {
        const std::string line = Trim(ALines[i]);
        const size_t c = Pos(":", line);
        const size_t d = Pos(DEFINE_STRING, line);
        const size_t e = Pos(END_STRING, line);
        // Demands a name of at least one character, then ":", DEFINE_STRING and END_STRING in this
        // order. Every line of the region has to pass, so a blank or comment line between the
        // markers raises Exception.
        if (!(c >= 2 && c < d && d < e))
            throw Exception("Invalid line " + std::to_string(i + 1) + " in timings and texts file.");
        const std::string name = line.substr(0, c - 1);
        const size_t bodyStart = d - 1 + defineLength;
        const size_t bodyEnd = e - 1;
        // Both offsets are 0-based here, converted from the 1-based positions. The comparison
        // keeps the unsigned subtraction from wrapping around when END_STRING begins before
        // DEFINE_STRING has ended.
        const std::string_view body =
            bodyEnd > bodyStart ? std::string_view(line).substr(bodyStart, bodyEnd - bodyStart) : std::string_view();
        std::string text = ConvertStringBodyToString(body);
        // Rows look names up without regard to case and take the first match, so a second string
        // whose name differs only in case could never be reached.
        if (HasStringName(strings, name))
            throw Exception("Invalid timings and texts file, duplicate string name " + name);
        strings.push_back({name, std::move(text)});
    }
    // Assigned only after every line was read; an exception above leaves the previous table in
    // place.
    FStrings = std::move(strings);
}

// Strict reading: the first bad line raises Exception with its line number and the previous rows
// stay. ParseStringsFromAsmLines has to run before it on the same lines, since the rows take their
// texts from FStrings.
void TTimingsAndTextsFileContents::ParseTimingsFromAsmLines(const TStringLines& ALines)
{
    int stringsStart, stringsEnd, timingsStart, timingsEnd;
    FindLineIndicesFromAsmLines(ALines, stringsStart, stringsEnd, timingsStart, timingsEnd);
    const int count = timingsEnd - timingsStart - 1;
    if (count < 0)
        throw Exception("Error buggendaali est");

    std::vector<TTimingsAndTextsRowRec> rows;
    rows.reserve(static_cast<size_t>(count));
    for (int i = timingsStart + 1; i < timingsEnd; ++i) {
        try {
            rows.push_back(ConvertTimingLineToRec(ALines[static_cast<size_t>(i)], FStrings));
        } catch (const Exception& error) {
            throw Exception(TimingLineProblem(i, error.what()));
        }
    }
    FTimingsAndTextsRecords = std::move(rows);
}

std::string TTimingsAndTextsFileContents::TimingLineProblem(int ALineIndex, const std::string& AProblem)
{
    return "Line " + std::to_string(ALineIndex + 1) + ": " + AProblem;
}

// Tolerant reading: calls ParseStringsFromAsmLines itself, keeps the rows that read and returns
// one message for each that does not. An empty result means that everything was read. Bad rows are
// left out, so a row's index need not match its place in the file. If the markers or strings fail,
// the rows end up empty and FStrings keeps its earlier content.
TStringLines TTimingsAndTextsFileContents::ParseReadableTimingsFromAsmLines(const TStringLines& ALines)
{
    TStringLines problems;
    std::vector<TTimingsAndTextsRowRec> rows;
    try {
        ParseStringsFromAsmLines(ALines);
        int stringsStart, stringsEnd, timingsStart, timingsEnd;
        FindLineIndicesFromAsmLines(ALines, stringsStart, stringsEnd, timingsStart, timingsEnd);
        for (int i = timingsStart + 1; i < timingsEnd; ++i) {
            try {
                rows.push_back(ConvertTimingLineToRec(ALines[static_cast<size_t>(i)], FStrings));
            } catch (const Exception& error) {
                problems.push_back(TimingLineProblem(i, error.what()));
            }
        }
    } catch (const Exception& error) {
        problems.push_back(error.what());
        rows.clear();
    }
    FTimingsAndTextsRecords = std::move(rows);
    return problems;
}

// Keeps the table free of repeated texts: a row whose text is already there shares that string,
// otherwise a new one is added. WriteTimingsToAsmLines relies on finding each row's text in the
// table.
void TTimingsAndTextsFileContents::AddTimingRec(const TTimingsAndTextsRowRec& ATimingRec)
{
    bool found = false;
    for (const auto& entry : FStrings)
        if (entry.Value == ATimingRec.Text) {
            found = true;
            break;
        }
    if (!found) {
        // Named after the table's size; a table read from a file may hold that name already.
        size_t number = FStrings.size();
        // With three strings the first candidate ends in 3; if the table already has that name, 4
        // is tried next, and so on. Reusing a name would make the written file fail the duplicate
        // check in ParseStringsFromAsmLines.
        while (HasStringName(FStrings, STRING_BASE_NAME + std::to_string(number)))
            ++number;
        FStrings.push_back({STRING_BASE_NAME + std::to_string(number), ATimingRec.Text});
    }
    FTimingsAndTextsRecords.push_back(ATimingRec);
}

// Writes one line per string in table order. When a text is refused, AStringsLines is left with
// the lines built so far, so callers should pass a list they can discard.
void TTimingsAndTextsFileContents::WriteStringsToAsmLines(TStringLines& AStringsLines, bool AUseWideChars,
                                                          bool& AWideCharWarning) const
{
    AStringsLines.clear();
    for (const auto& entry : FStrings) {
        // The numeric form holds UTF-16, so malformed UTF-8 would come back changed.
        if (!IsValidUtf8(entry.Value))
            throw Exception("Cannot write timings and texts, the text of string " + entry.Name +
                            " is not valid UTF-8");
        AStringsLines.push_back(entry.Name + ": " + DEFINE_STRING + " " +
                                ConvertStringToAsm(entry.Value, AUseWideChars, AWideCharWarning) + " " + END_STRING);
    }
}

void TTimingsAndTextsFileContents::WriteTimingsToAsmLines(TStringLines& ATimingsLines, const TTimingsStrings& AStrings,
                                                          float ATimeDivider, const TTimingFrames* AFileFrames) const
{
    ATimingsLines.clear();
    TTimingsAndTextsRowRec previous;
    for (const auto& row : FTimingsAndTextsRecords) {
        TTimingsAndTextsRowRec written = row;
        // previous is the row as written, with its text already filled in, so a run of keeping
        // rows carries one text along: "A", keep, keep writes the name of the string "A" three
        // times.
        if (written.KeepPrevText)
            written.Text = previous.Text;
        // ConvertTimingRecToAsmLine makes the same check, but it does not know the row's number;
        // testing here first lets the message name the row, counted from 1.
        const std::string problem = WhyRowCannotBeWritten(written, FindStringsNameForValue(AStrings, written.Text));
        if (!problem.empty())
            throw Exception("Cannot write timings and texts, row " + std::to_string(ATimingsLines.size() + 1) + ": " +
                            problem);
        ATimingsLines.push_back(ConvertTimingRecToAsmLine(written, AStrings, ATimeDivider, AFileFrames));
        previous = std::move(written);
    }
}

// Replaces the content of both regions and keeps the marker lines and everything around them. The
// new lines are built and checked first and the edit is made on a copy, so an exception at any
// step leaves ALines and AWideCharWarning as they were.
void TTimingsAndTextsFileContents::ReplaceTimingsAndTextsInAsmLines(TStringLines& ALines, bool AUseWideChars,
                                                                    bool& AWideCharWarning, float ATimeDivider) const
{
    int stringsStart, stringsEnd, timingsStart, timingsEnd;
    FindLineIndicesFromAsmLines(ALines, stringsStart, stringsEnd, timingsStart, timingsEnd);
    // Has to be read before the old timing lines are erased, as they are the only source of frames
    // when the divider is unknown.
    const TTimingFrames fileFrames =
        TimeDividerIsKnown(ATimeDivider) ? TTimingFrames() : ReadFramesOfTimingLines(ALines);

    bool wideCharWarning = AWideCharWarning;
    TStringLines stringLines, timingLines;
    WriteStringsToAsmLines(stringLines, AUseWideChars, wideCharWarning);
    WriteTimingsToAsmLines(timingLines, FStrings, ATimeDivider, &fileFrames);
    // Checked before any edit: a marker text inside an inserted line would be taken for a region
    // boundary by the searches between the steps below.
    for (const auto& line : stringLines)
        CheckLineCanBeWritten(line);
    for (const auto& line : timingLines)
        CheckLineCanBeWritten(line);

    TStringLines lines = ALines;
    FindLineIndicesFromAsmLines(lines, stringsStart, stringsEnd, timingsStart, timingsEnd);
    // Erases only what lies between the markers. Each edit shifts the lines after it, hence the
    // new search every time. With strings markers at 10 and 14 and timings markers at 20 and 25,
    // this erase moves the timings markers to 17 and 22; inserting two strings later moves the
    // timings start to 19.
    lines.erase(lines.begin() + stringsStart + 1, lines.begin() + stringsEnd);
    FindLineIndicesFromAsmLines(lines, stringsStart, stringsEnd, timingsStart, timingsEnd);
    lines.erase(lines.begin() + timingsStart + 1, lines.begin() + timingsEnd);
    FindLineIndicesFromAsmLines(lines, stringsStart, stringsEnd, timingsStart, timingsEnd);
    lines.insert(lines.begin() + stringsStart + 1, stringLines.begin(), stringLines.end());
    FindLineIndicesFromAsmLines(lines, stringsStart, stringsEnd, timingsStart, timingsEnd);
    lines.insert(lines.begin() + timingsStart + 1, timingLines.begin(), timingLines.end());

    ALines = std::move(lines);
    AWideCharWarning = wideCharWarning;
}
