#pragma once

// What the timings and texts editor decides without Qt: the cell texts of a grid row and
// the row they stand for, the order of the rows, where the text bitmap preview goes in its
// panel, when a clicked row moves playback, and the file text a save writes.

#include "Timings/UTimingsAndTextsData.h"

#include <string>
#include <string_view>
#include <vector>

// A carriage return in a text is shown in its cell as the two characters backslash and n;
// line feeds stay as they are.
std::string EscapeText(std::string_view AString);
// Every backslash-n pair of a cell becomes a carriage return.
std::string UnescapeText(std::string_view AString);

// The stored form of a font name: without any double or single quote, in single quotes.
std::string SanitizeFontName(std::string_view AString);

// Grid columns, in order.
enum TTimingsGridColumn {
    tgcData = 0,
    tgcTime,
    tgcAlias,
    tgcComment,
    tgcCustomValue,
    tgcKeepPrevText,
    tgcText,
    TIMINGS_GRID_COLUMN_COUNT
};

// The cell texts of one data row of the grid. Check-box cells hold "1" or "0".
struct TTimingsGridRow {
    std::string Cells[TIMINGS_GRID_COLUMN_COUNT];

    bool operator==(const TTimingsGridRow&) const = default;
};

// The time as the grid shows it: the shortest decimal form that reads back as the same
// value, with "." as separator ("12.5", "-1.25", "0").
std::string FormatGridTime(float ATime);
// The cell's time; false when the cell (blanks around it allowed) holds no finite number.
bool TryReadGridTime(std::string_view ACell, float& ATime);
// The time the rows are sorted and located by: -1 for an unreadable cell.
float GridTimeOrMinusOne(std::string_view ACell);

TTimingsGridRow CellsFromTimingRow(const TTimingsAndTextsRowRec& ARow);
// A check box counts as set unless its cell is exactly "0"; an unreadable time or custom
// value counts as 0.
TTimingsAndTextsRowRec TimingRowFromCells(const TTimingsGridRow& ARow);

// The order of the rows by time: the returned list gives, for each place, the index of the
// row that goes there. Rows with equal times keep their order.
std::vector<int> SortedRowOrder(const std::vector<std::string>& ATimeCells);

// Where the text bitmap (AWidth x AHeight) goes in the preview panel (APanelWidth x
// APanelHeight): as large as fits, keeping its shape, centred. Integer arithmetic only.
struct TPreviewFit {
    bool Fitted = false; // false: no bitmap or no room yet; try again later
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;

    bool operator==(const TPreviewFit&) const = default;
};
TPreviewFit FitTextBitmapToPanel(int AWidth, int AHeight, int APanelWidth, int APanelHeight);

// What selecting a cell in row ARow does with auto-locate: with the option off nothing;
// in the row located last nothing; else the row is remembered, and playback moves to its
// time unless the time cell is empty, unreadable or negative.
struct TAutoLocateDecision {
    bool RememberRow = false;
    bool MovePlayback = false;
    float Time = 0;

    bool operator==(const TAutoLocateDecision&) const = default;
};
TAutoLocateDecision DecideAutoLocate(bool AAutoLocate, int ARow, int ALastLocatedRow, std::string_view ATimeCell);

// A timings file read into grid rows; a file that does not parse raises Exception with
// the format's message.
std::vector<TTimingsGridRow> ReadTimingsGridRows(std::string_view AFileText);

// A timings file read as far as it can be: the rows that read, and one message per line
// that does not ("Line 12: ..."). When the markers or the strings do not read there are
// no rows and one message.
struct TTimingsGridReading {
    std::vector<TTimingsGridRow> Rows;
    std::vector<std::string> Problems;
};
TTimingsGridReading ReadReadableTimingsGridRows(std::string_view AFileText);

// The file text after a save: both regions rewritten from the rows, every other byte of
// the file as it was (including its line breaks and whether it ends with one).
// ANeedsWideChars is set when, in byte mode, some text holds characters beyond ASCII.
// With an unknown time divider (the project's configuration did not load) each row keeps
// the frame the file gives its time, and a time the file lacks raises.
std::string ComposeSavedTimingsFile(std::string_view AFileText, const std::vector<TTimingsGridRow>& ARows,
                                    bool AUseWideChars, float ATimeDivider, bool& ANeedsWideChars);
