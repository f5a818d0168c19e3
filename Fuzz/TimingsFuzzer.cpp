// The timings-and-texts file on any text. Whatever the reader takes is saved again as the
// editor saves it (fresh contents, both modes); whatever that save accepts must read back
// to the same rows, and a second save and load must change nothing more.

#include "FuzzSupport.h"

#include "Common/UStringHelpers.h"
#include "Timings/UTimingsAndTextsData.h"

#include <cmath>
#include <vector>

namespace {

using TRows = std::vector<TTimingsAndTextsRowRec>;

TRows RowsOf(const TTimingsAndTextsFileContents& AContents)
{
    TRows rows;
    for (int i = 0; i < AContents.GetTimingsAndTextsRecordsCount(); ++i)
        rows.push_back(AContents.GetTimingsAndTextsRecords(i));
    return rows;
}

// Saves the rows into the file's lines and reads them back; false when the save refuses.
bool SaveAndLoad(const TRows& ARows, const TStringLines& AFile, bool AWide, TRows& AReadBack)
{
    TTimingsAndTextsFileContents contents;
    for (const auto& row : ARows)
        contents.AddTimingRec(row);
    TStringLines lines = AFile;
    bool warning = false;
    try {
        contents.ReplaceTimingsAndTextsInAsmLines(lines, AWide, warning, 22050.0f);
    } catch (const Exception& error) {
        if (std::string(error.what()).rfind("Cannot write timings and texts", 0) != 0)
            Finding(std::string("a save fails without saying why: ") + error.what());
        if (lines != AFile)
            Finding("a refused save changed the lines");
        return false;
    }
    // Through the file's text, as the studio writes and reads it.
    const TStringLines reread = SplitTextIntoLines(JoinLines(lines));
    TTimingsAndTextsFileContents back;
    try {
        back.ParseStringsFromAsmLines(reread);
        back.ParseTimingsFromAsmLines(reread);
    } catch (const std::exception& error) {
        Finding(std::string("a saved file cannot be read: ") + error.what());
    }
    AReadBack = RowsOf(back);
    return true;
}

// The rows as the format keeps them: kept texts resolved, comments cleaned, times to five
// decimals (compared apart).
TRows AsKept(TRows ARows)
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

bool SameTime(float A, float B)
{
    return std::fabs(static_cast<double>(A) - B) <= 5e-6 + 2 * std::fabs(std::nextafter(A, 0.0f) - A);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
    const TStringLines file = SplitTextIntoLines(std::string(AsText(AData, ASize)));
    TTimingsAndTextsFileContents contents;
    try {
        contents.ParseStringsFromAsmLines(file);
        contents.ParseTimingsFromAsmLines(file);
    } catch (const Exception&) {
        return 0;
    } catch (const std::exception& error) {
        Finding(std::string("unexpected error: ") + error.what());
    }
    const TRows rows = RowsOf(contents);
    for (bool wide : {false, true}) {
        TRows once, twice;
        if (!SaveAndLoad(rows, file, wide, once))
            continue;
        TRows expected = AsKept(rows);
        if (once.size() != expected.size())
            Finding("the number of rows changed");
        for (size_t i = 0; i < once.size(); ++i) {
            if (!SameTime(once[i].Time, expected[i].Time))
                Finding("the time of row " + std::to_string(i + 1) + " changed");
            expected[i].Time = once[i].Time;
        }
        if (once != expected)
            Finding("rows read back differ from the rows saved");
        if (!SaveAndLoad(once, file, wide, twice) || twice != once)
            Finding("a second save and load changed the rows");
    }
    return 0;
}
