/*
 * Reads a compiler log line by line, finds the source line each entry points at and keeps one
 * message per source line. FindLogPosition tries the layouts from the most specific to the most
 * general, and its result also tells where the position marker ends. The messages are then
 * classified as error or warning by their text and sorted by the same "line=text" form that
 * ShaderMessageEntries returns.
 */
#include "UShaderMessages.h"

#include "Common/UStringHelpers.h"

#include <algorithm>
#include <map>

namespace {

// Returns APosition itself when no digit stands there, which is how callers detect an empty
// number.
size_t SkipDigits(std::string_view ALine, size_t APosition)
{
    while (APosition < ALine.size() && ALine[APosition] >= '0' && ALine[APosition] <= '9')
        ++APosition;
    return APosition;
}

// A Line of -1 means no position was found; MarkerEnd is then of no use.
struct TLogPosition {
    int32_t Line = -1;
    size_t MarkerEnd = 0; // where the position marker ends in the log line
};

// Where a compiler log line points (the layouts are listed at ShaderMessagesFromCompilerLog).
TLogPosition FindLogPosition(std::string_view ALine)
{
    TLogPosition position;
    // Mesa
    size_t stringEnd = SkipDigits(ALine, 0);
    // For "0:12(3): error" the string number ends at 1, the line number at 4 and the marker at 6.
    // This layout must be tried before the general one, which would take the column 3 in
    // parentheses for the line.
    if (stringEnd > 0 && stringEnd < ALine.size() && ALine[stringEnd] == ':') {
        size_t lineEnd = SkipDigits(ALine, stringEnd + 1);
        if (lineEnd > stringEnd + 1 && lineEnd < ALine.size() && ALine[lineEnd] == '(') {
            size_t close = ALine.find(')', lineEnd);
            if (close != std::string_view::npos) {
                position.Line = StrToIntDef(ALine.substr(stringEnd + 1, lineEnd - stringEnd - 1), -1);
                position.MarkerEnd = close;
                return position;
            }
        }
    }
    // glslang
    for (std::string_view prefix : {"ERROR: ", "WARNING: "}) {
        // For "ERROR: 0:12: text" the scan starts at 7, finds the colons at 8 and 11 and reads 12
        // between them. The prefix must match exactly, including case and the space.
        if (ALine.substr(0, prefix.size()) != prefix)
            continue;
        size_t start = prefix.size();
        size_t colon = SkipDigits(ALine, start);
        if (colon > start && colon < ALine.size() && ALine[colon] == ':') {
            size_t lineEnd = SkipDigits(ALine, colon + 1);
            if (lineEnd > colon + 1 && lineEnd < ALine.size() && ALine[lineEnd] == ':') {
                position.Line = StrToIntDef(ALine.substr(colon + 1, lineEnd - colon - 1), -1);
                position.MarkerEnd = lineEnd;
                return position;
            }
        }
    }
    // Parentheses
    size_t open = ALine.find('(');
    size_t close = ALine.find(')');
    // The distance limit leaves at most four characters between the parentheses: "0(1234)" passes
    // and "0(12345)" does not. Content that is no number, as in "main(x)", becomes -1 in the
    // conversion.
    if (open != std::string_view::npos && close != std::string_view::npos && open >= 1 && open < close &&
        close < open + 6) {
        position.Line = StrToIntDef(ALine.substr(open + 1, close - open - 1), -1);
        position.MarkerEnd = close;
    }
    return position;
}

// Both the sort and ShaderMessageEntries use this form, so the order of the messages matches the
// entries as displayed.
std::string EntryText(const TShaderMessage& AMessage)
{
    return std::to_string(AMessage.Line) + "=" + AMessage.Text;
}

} // namespace

bool GLErrorLooksLikeWarningOnly(std::string_view AText)
{
    // In "0(12) : warning C7050" the word starts at 8 and counts as the prefix.
    const size_t position = UpperCase(AText).find("WARNING");
    return position != std::string::npos && position < 19;
}

TShaderMessage MakeShaderMessage(int32_t ALine, std::string AText)
{
    // The text must be examined before it is moved into the message, because its content is
    // unspecified afterwards.
    const bool warning = GLErrorLooksLikeWarningOnly(AText);
    return TShaderMessage {ALine, std::move(AText), warning};
}

TShaderMessages ShaderMessagesFromCompilerLog(const std::string& ALog)
{
    // The map's key gives one entry per source line; its numeric order is replaced by the text
    // order below.
    std::map<int32_t, std::string> byLine;
    for (const std::string& line : SplitTextIntoLines(ALog)) {
        const TLogPosition position = FindLogPosition(line);
        if (position.Line <= 0)
            continue;
        // The whole line when at least two characters follow the position marker.
        byLine[position.Line] = line.size() >= position.MarkerEnd + 3 ? line : "?";
    }
    TShaderMessages messages;
    for (auto& [number, text] : byLine)
        messages.push_back(MakeShaderMessage(number, std::move(text)));
    std::stable_sort(messages.begin(), messages.end(), [](const TShaderMessage& A, const TShaderMessage& B) {
        return UpperCase(EntryText(A)) < UpperCase(EntryText(B));
    });
    return messages;
}

// Keeps the order it is given and does not sort again.
TStringLines ShaderMessageEntries(const TShaderMessages& AMessages)
{
    TStringLines entries;
    for (const TShaderMessage& message : AMessages)
        entries.push_back(EntryText(message));
    return entries;
}
