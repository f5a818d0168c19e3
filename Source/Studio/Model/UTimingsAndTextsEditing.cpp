/*
 * Turns a timings file into grid rows and grid rows back into file text, and makes the editor's
 * decisions on row order, preview placement and playback moves. Reading splits the text into
 * lines, lets TTimingsAndTextsFileContents parse them and writes each record out as cells. Saving
 * runs the same path backwards and then puts back the line breaks, which the parser is not given.
 * No state is kept between calls, so the cell conversions of the two directions must stay matched.
 */
#include "Model/UTimingsAndTextsEditing.h"

#include "Common/UStringHelpers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numeric>

std::string EscapeText(std::string_view AString)
{
    std::string result;
    result.reserve(AString.size());
    for (char c : AString) {
        if (c == '\r')
            result += "\\n";
        else
            result += c;
    }
    return result;
}

std::string UnescapeText(std::string_view AString)
{
    std::string result;
    result.reserve(AString.size());
    for (size_t i = 0; i < AString.size(); ++i) {
        // The bound on i + 1 leaves a lone backslash at the end as it is. The four characters a,
        // backslash, n, b become a, carriage return, b; the extra ++i steps over the n.
        if (AString[i] == '\\' && i + 1 < AString.size() && AString[i + 1] == 'n') {
            result += '\r';
            ++i;
        } else {
            result += AString[i];
        }
    }
    return result;
}

// Quotes are dropped, not escaped, so the only ones in the result are the outer pair; an empty
// name gives just that pair.
std::string SanitizeFontName(std::string_view AString)
{
    std::string result = "'";
    for (char c : AString)
        if (c != '"' && c != '\'')
            result += c;
    return result + "'";
}

// ---- Cells ---------------------------------------------------------------------------------

std::string FormatGridTime(float ATime)
{
    char buffer[64];
    // Without a format argument to_chars may pick an exponent form for very large or small values;
    // TryReadGridTime accepts both forms.
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, ATime);
    if (error != std::errc())
        return "0";
    return std::string(buffer, end);
}

bool TryReadGridTime(std::string_view ACell, float& ATime)
{
    std::string text = Trim(ACell);
    // from_chars takes no leading plus, so one is removed first. In "+-5" it stays, which makes
    // the parse fail instead of reading -5.
    if (text.size() > 1 && text.front() == '+' && text[1] != '-')
        text.erase(0, 1);
    if (text.empty())
        return false;
    float value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    // Trailing characters as in "12abc" fail on the end check, and "inf" or "nan", which
    // from_chars accepts, on isfinite. ATime is written only after all checks, so a failure leaves
    // it unchanged.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return false;
    ATime = value;
    return true;
}

float GridTimeOrMinusOne(std::string_view ACell)
{
    float time = -1;
    return TryReadGridTime(ACell, time) ? time : -1.0f;
}

TTimingsGridRow CellsFromTimingRow(const TTimingsAndTextsRowRec& ARow)
{
    TTimingsGridRow row;
    row.Cells[tgcData] = ARow.GenerateData ? "1" : "0";
    row.Cells[tgcTime] = FormatGridTime(ARow.Time);
    row.Cells[tgcAlias] = ARow.TimeAliasMacro;
    row.Cells[tgcComment] = ARow.Comment;
    row.Cells[tgcCustomValue] = std::to_string(ARow.CustomUniformValue);
    row.Cells[tgcKeepPrevText] = ARow.KeepPrevText ? "1" : "0";
    row.Cells[tgcText] = EscapeText(ARow.Text);
    return row;
}

TTimingsAndTextsRowRec TimingRowFromCells(const TTimingsGridRow& ARow)
{
    TTimingsAndTextsRowRec rec;
    rec.GenerateData = ARow.Cells[tgcData] != "0";
    float time = 0;
    // An unreadable time is stored as 0 here, while sorting and locating treat it as -1.
    rec.Time = TryReadGridTime(ARow.Cells[tgcTime], time) ? time : 0.0f;
    rec.TimeAliasMacro = ARow.Cells[tgcAlias];
    rec.Comment = ARow.Cells[tgcComment];
    rec.CustomUniformValue = StrToIntDef(Trim(ARow.Cells[tgcCustomValue]), 0);
    rec.KeepPrevText = ARow.Cells[tgcKeepPrevText] != "0";
    rec.Text = UnescapeText(ARow.Cells[tgcText]);
    return rec;
}

// ---- Order, preview, auto-locate -----------------------------------------------------------

std::vector<int> SortedRowOrder(const std::vector<std::string>& ATimeCells)
{
    // Each cell is parsed once, ahead of the sort. Cells "5", "" and "2" give the times 5, -1 and
    // 2 and so the order 1, 2, 0: unreadable cells come before all times from 0 up.
    std::vector<float> times;
    times.reserve(ATimeCells.size());
    for (const std::string& cell : ATimeCells)
        times.push_back(GridTimeOrMinusOne(cell));
    std::vector<int> order(ATimeCells.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int A, int B) { return times[A] < times[B]; });
    return order;
}

TPreviewFit FitTextBitmapToPanel(int AWidth, int AHeight, int APanelWidth, int APanelHeight)
{
    TPreviewFit fit;
    if (AWidth <= 0 || AHeight <= 0 || APanelHeight <= 0 || APanelWidth <= 0)
        return fit;
    // W/H > PW/PH, compared without division.
    const long long w = AWidth, h = AHeight, pw = APanelWidth, ph = APanelHeight;
    // A bitmap wider in shape than the panel takes the full width. 200 x 100 in a 100 x 100 panel:
    // 20000 > 10000, so Width is 100, Height 100 * 100 / 200 = 50 and Top 25. The long long copies
    // keep these products from overflowing int.
    if (w * ph > pw * h) {
        fit.Width = APanelWidth;
        fit.Height = static_cast<int>(h * pw / w);
        fit.Left = 0;
        fit.Top = (APanelHeight - fit.Height) / 2;
    } else {
        fit.Height = APanelHeight;
        fit.Width = static_cast<int>(w * ph / h);
        fit.Top = 0;
        fit.Left = (APanelWidth - fit.Width) / 2;
    }
    fit.Fitted = true;
    return fit;
}

TAutoLocateDecision DecideAutoLocate(bool AAutoLocate, int ARow, int ALastLocatedRow, std::string_view ATimeCell)
{
    TAutoLocateDecision decision;
    if (!AAutoLocate || ARow == ALastLocatedRow)
        return decision;
    // Set before the time is looked at, so a row with an unreadable time is remembered too and
    // does nothing once it is passed back as ALastLocatedRow.
    decision.RememberRow = true;
    const float time = GridTimeOrMinusOne(ATimeCell);
    if (time >= 0) {
        decision.MovePlayback = true;
        decision.Time = time;
    }
    return decision;
}

// ---- The file ------------------------------------------------------------------------------

namespace {

// One line of a file and the line break that ended it ("" for a last line without one).
struct TFileLine {
    std::string Text;
    std::string Break;
};

// Joining each Text and Break in order gives AText again. "a\r\nb\n" yields two lines, with no
// empty third one, and an empty text yields none.
std::vector<TFileLine> SplitKeepingLineBreaks(std::string_view AText)
{
    std::vector<TFileLine> lines;
    size_t start = 0;
    while (start < AText.size()) {
        size_t end = AText.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            lines.push_back({std::string(AText.substr(start)), ""});
            break;
        }
        const size_t breakLength = AText[end] == '\r' && end + 1 < AText.size() && AText[end + 1] == '\n' ? 2 : 1;
        lines.push_back({std::string(AText.substr(start, end - start)), std::string(AText.substr(end, breakLength))});
        start = end + breakLength;
    }
    return lines;
}

TStringLines TextsOf(const std::vector<TFileLine>& ALines)
{
    TStringLines texts;
    texts.reserve(ALines.size());
    for (const TFileLine& line : ALines)
        texts.push_back(line.Text);
    return texts;
}

} // namespace

std::vector<TTimingsGridRow> ReadTimingsGridRows(std::string_view AFileText)
{
    const TStringLines lines = TextsOf(SplitKeepingLineBreaks(AFileText));
    TTimingsAndTextsFileContents contents;
    contents.ParseStringsFromAsmLines(lines);
    contents.ParseTimingsFromAsmLines(lines);
    std::vector<TTimingsGridRow> rows;
    for (int i = 0; i < contents.GetTimingsAndTextsRecordsCount(); ++i)
        rows.push_back(CellsFromTimingRow(contents.GetTimingsAndTextsRecords(i)));
    return rows;
}

TTimingsGridReading ReadReadableTimingsGridRows(std::string_view AFileText)
{
    const TStringLines lines = TextsOf(SplitKeepingLineBreaks(AFileText));
    TTimingsAndTextsFileContents contents;
    TTimingsGridReading reading;
    reading.Problems = contents.ParseReadableTimingsFromAsmLines(lines);
    for (int i = 0; i < contents.GetTimingsAndTextsRecordsCount(); ++i)
        reading.Rows.push_back(CellsFromTimingRow(contents.GetTimingsAndTextsRecords(i)));
    return reading;
}

std::string ComposeSavedTimingsFile(std::string_view AFileText, const std::vector<TTimingsGridRow>& ARows,
                                    bool AUseWideChars, float ATimeDivider, bool& ANeedsWideChars)
{
    const std::vector<TFileLine> original = SplitKeepingLineBreaks(AFileText);
    TTimingsAndTextsFileContents contents;
    for (const TTimingsGridRow& row : ARows)
        contents.AddTimingRec(TimingRowFromCells(row));
    // The replacement works on a copy, because the original lines are needed below to look up
    // their breaks.
    TStringLines lines = TextsOf(original);
    bool warning = false;
    contents.ReplaceTimingsAndTextsInAsmLines(lines, AUseWideChars, warning, ATimeDivider);
    ANeedsWideChars = warning;

    // Lines outside the two regions keep their own line breaks; the rewritten lines take
    // the break of the marker line above them.
    int stringsStart = 0, stringsEnd = 0, timingsStart = 0, timingsEnd = 0;
    TTimingsAndTextsFileContents::FindLineIndicesFromAsmLines(TextsOf(original), stringsStart, stringsEnd,
                                                              timingsStart, timingsEnd);
    int newStringsStart = 0, newStringsEnd = 0, newTimingsStart = 0, newTimingsEnd = 0;
    TTimingsAndTextsFileContents::FindLineIndicesFromAsmLines(lines, newStringsStart, newStringsEnd, newTimingsStart,
                                                              newTimingsEnd);
    const std::string fallbackBreak = "\n";
    // A marker line that ends the file has no break of its own; without the fallback the lines
    // written after it would run together.
    auto breakOf = [&](int AOriginalIndex) {
        const std::string& lineBreak = original[static_cast<size_t>(AOriginalIndex)].Break;
        return lineBreak.empty() ? fallbackBreak : lineBreak;
    };
    std::string result;
    for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
        std::string lineBreak;
        if (i <= newStringsStart)
            lineBreak = original[static_cast<size_t>(i)].Break;
        else if (i < newStringsEnd)
            lineBreak = breakOf(stringsStart);
        else if (i <= newTimingsStart)
            lineBreak = original[static_cast<size_t>(i - newStringsEnd + stringsEnd)].Break;
        else if (i < newTimingsEnd)
            lineBreak = breakOf(timingsStart);
        else
            lineBreak = original[static_cast<size_t>(i - newTimingsEnd + timingsEnd)].Break;
        result += lines[static_cast<size_t>(i)];
        result += lineBreak;
    }
    return result;
}
