#pragma once

// What the build log decides about one incoming line, without any widget: its class and
// colour, the indentation for its depth, and whether it names a place in a text file.
// The log widget (UProcessOutputMemo) draws what these functions decide.

#include <cstdint>
#include <string>
#include <string_view>

enum class TProcessOutputLineClass { CommandEcho, Error, Success, Warning, Other };

struct TRgbColour {
    uint8_t Red = 0;
    uint8_t Green = 0;
    uint8_t Blue = 0;
    bool operator==(const TRgbColour&) const = default;
};

// The first matching test decides: "> " at the start, then the error fragments, then
// "Success", then "arning" (all but the first ignoring case).
TProcessOutputLineClass ClassifyProcessOutputLine(std::string_view ALine);
TRgbColour ProcessOutputLineColour(TProcessOutputLineClass AClass);

// Four blanks per level of depth (none for 0 or less), then the line.
std::string IndentProcessOutputLine(std::string_view ALine, int32_t AIndentDepth);

// A line of the form "file:row:more...": colon-separated words, a run of colons counting as
// one separator and colons at the ends giving no empty words. With at least three words
// the file is the first word as it stands (blanks included) and the row the second word as
// an integer (0 when it is not one); with fewer, false and the outputs are left alone.
bool LooksLikeReferenceToTextFile(std::string_view AString, std::string& AOutFileName, int32_t& AOutRow);
