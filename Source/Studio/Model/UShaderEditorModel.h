#pragma once

// What the shader editor window decides without Qt: the compile messages by line and how
// they are shown (line marks, status line, the processed view of a minifier header), the
// scroll rule for the first error, the search with its match count and the file-change
// check.

#include "Common/UTextFiles.h"
#include "Engine/UShaderMessages.h"
#include "Platform/PlatformFiles.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct TRgb {
    uint8_t Red = 0;
    uint8_t Green = 0;
    uint8_t Blue = 0;
    bool operator==(const TRgb& AOther) const = default;
};

inline constexpr TRgb EDITOR_BACKGROUND_COLOR {0, 0, 0};
inline constexpr TRgb EDITOR_TEXT_COLOR {144, 238, 144};
inline constexpr TRgb ERROR_LINE_BACKGROUND_COLOR {64, 0, 0};
inline constexpr TRgb ERROR_LINE_FOREGROUND_COLOR {255, 128, 48};
inline constexpr TRgb WARNING_LINE_BACKGROUND_COLOR {0, 0, 0};
inline constexpr TRgb WARNING_LINE_FOREGROUND_COLOR {208, 128, 48};
inline constexpr TRgb SAVED_MESSAGE_COLOR {80, 80, 80};
inline constexpr TRgb PROCESSED_ERROR_COLOR {255, 0, 0};
inline constexpr TRgb PROCESSED_WARNING_COLOR {255, 255, 0};
inline constexpr TRgb PROCESSED_TEXT_COLOR {166, 202, 240};

inline constexpr const char* FILE_SAVED_MESSAGE =
    "File saved. Note: auto-compilation and error-checking only work in Play or Pause mode. (Press F9 to "
    "play/pause)";

inline constexpr const char* FILE_CHANGED_WHILE_EDITED_MESSAGE =
    "The file was changed on disk by another program. Your unsaved changes are kept; Ctrl+S writes them over it.";

enum class TLineMark { None, Error, Warning };

// The compile messages by 1-based line, one per line, kept in the order of their entries'
// text ("10=..." before "9=..."), as the engine sorts them.
class TShaderErrorList {
public:
    using TEntry = TShaderMessage;
    // What a fresh list asks the window to do.
    struct TSummary {
        int32_t FirstErrorLine = -1;        // smallest line with a message that is not warning-only
        std::optional<std::string> FirstWarning; // the first warning-only message of the entries
    };

    // Replaces the messages with the engine's; a message with a negative line is skipped,
    // a later message for a line replaces the earlier one.
    TSummary Assign(const TShaderMessages& AMessages);
    void Clear();
    bool Empty() const { return FEntries.empty(); }
    const std::vector<TEntry>& Entries() const { return FEntries; }

    std::string GetErrorTextForLine(int32_t ALine) const;
    void SetErrorTextForLine(int32_t ALine, const std::string& AErrorText);
    TLineMark MarkForLine(int32_t ALine) const;

private:
    void Sort();
    std::vector<TEntry> FEntries;
};

enum class TStatusKind { None, Error, Warning, Saved };

struct TStatusLine {
    std::string Text;
    TStatusKind Kind = TStatusKind::None;
    bool operator==(const TStatusLine& AOther) const = default;
};

TRgb StatusLineColor(TStatusKind AKind);

// Status line while the messages refer to the processed text: the first error in list
// order, else the last warning, else nothing.
TStatusLine ProcessedShaderStatusLine(const TShaderErrorList& AErrors);
// Status line while the messages refer to the edited text: the message of the caret's line.
TStatusLine EditedShaderStatusLine(const TShaderErrorList& AErrors, int32_t ACaretLine);

// The top line (1-based) that brings ALine into view: unchanged when it is visible already,
// else ALine about in the middle of the AVisibleLines lines (never above line 1).
int32_t TopLineToShowLine(int32_t ALine, int32_t ATopLine, int32_t AVisibleLines);

// The plain shader text a minifier header turns into, line by line, each with its colour
// after the messages (which number the lines of this text).
struct TProcessedShader {
    struct TLine {
        std::string Text;
        TRgb Color;
    };
    std::vector<TLine> Lines;
    TStringLines VariableNames; // the header's renaming entries
    std::string ErrorText;      // why the conversion stopped early (a literal left open)
};
TProcessedShader BuildProcessedShader(TStringLines AHeaderLines, const TShaderErrorList& AErrors);

// How the processed view goes from one list of coloured lines to the next without being
// rebuilt: the lines [First, First + OldCount) are replaced by the new lines [First,
// First + NewCount); the lines before and after that stay and only those listed in
// Recolour (numbered as in the new list) take a new colour.
struct TProcessedLinesUpdate {
    size_t First = 0;
    size_t OldCount = 0;
    size_t NewCount = 0;
    std::vector<size_t> Recolour;
};
TProcessedLinesUpdate DiffProcessedLines(const std::vector<TProcessedShader::TLine>& AOld,
                                         const std::vector<TProcessedShader::TLine>& ANew);

// Incremental search without regard to case (ASCII letters fold), on byte offsets.
struct TTextMatch {
    size_t Start = 0;
    size_t Length = 0;
};
size_t CountMatches(std::string_view AText, std::string_view APattern);
// The first match at or after AFrom; when there is none, the first match of the text.
std::optional<TTextMatch> FindForwardWrapping(std::string_view AText, std::string_view APattern, size_t AFrom);
// The last match that starts before ABefore; when there is none, the last match of the text.
std::optional<TTextMatch> FindBackwardWrapping(std::string_view AText, std::string_view APattern, size_t ABefore);
// "Not found", "Found" or "Found N".
std::string MatchCountCaption(size_t ACount);

// Notices changes of the edited file made by other programs.
class TFileChangeWatch {
public:
    // Forget the stamp (a new path): the next check records the current one and says "changed".
    void Reset() { FAge.reset(); }
    // True when the file exists and its stamp differs from the one last seen (which it then
    // records). A missing file is remembered as missing and is no change.
    bool CheckFileChanged(const std::string& AFilePath);

private:
    std::optional<Platform::TFileStamp> FAge;
};
