/*
 * Keeps compile messages by line and derives from them the line marks, the status line and the
 * coloured processed text, then works out which lines of a shown text to replace or recolour. The
 * message list is sorted again after each change, and the status line for processed text depends
 * on that order. The searches rest on one forward and one backward scan that share a case-folded
 * comparison. Only the message list and the file watch hold state between calls.
 */
#include "Model/UShaderEditorModel.h"

#include "Common/UExceptions.h"
#include "Common/UStringHelpers.h"
#include "ShaderText/UShaderTextProcessing.h"

#include <algorithm>
#include <cctype>

// The summary is gathered from the incoming messages, not from the finished list, so a message
// that a later one for the same line replaces still counts in it. FirstErrorLine is the smallest
// line, while FirstWarning is the first in incoming order.
TShaderErrorList::TSummary TShaderErrorList::Assign(const TShaderMessages& AMessages)
{
    FEntries.clear();
    TSummary summary;
    for (const TShaderMessage& message : AMessages) {
        if (message.Line < 0)
            continue;
        if (message.Warning) {
            if (!summary.FirstWarning)
                summary.FirstWarning = message.Text;
        } else if (summary.FirstErrorLine < 0 || message.Line < summary.FirstErrorLine) {
            summary.FirstErrorLine = message.Line;
        }
        auto existing =
            std::find_if(FEntries.begin(), FEntries.end(), [&](const TEntry& E) { return E.Line == message.Line; });
        if (existing != FEntries.end())
            *existing = message;
        else
            FEntries.push_back(message);
    }
    Sort();
    return summary;
}

void TShaderErrorList::Clear()
{
    FEntries.clear();
}

void TShaderErrorList::Sort()
{
    // As text: the entry "10=..." comes before "9=...".
    auto key = [](const TEntry& E) { return UpperCase(std::to_string(E.Line) + "=" + E.Text); };
    std::vector<std::pair<std::string, TEntry>> keyed;
    keyed.reserve(FEntries.size());
    // The std::move is only a cast: the entry is moved inside emplace_back, after key has read its
    // text.
    for (TEntry& entry : FEntries)
        keyed.emplace_back(key(entry), std::move(entry));
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& A, const auto& B) { return A.first < B.first; });
    FEntries.clear();
    for (auto& [text, entry] : keyed)
        FEntries.push_back(std::move(entry));
}

std::string TShaderErrorList::GetErrorTextForLine(int32_t ALine) const
{
    for (const TEntry& entry : FEntries)
        if (entry.Line == ALine)
            return entry.Text;
    return {};
}

void TShaderErrorList::SetErrorTextForLine(int32_t ALine, const std::string& AErrorText)
{
    auto existing = std::find_if(FEntries.begin(), FEntries.end(), [&](const TEntry& E) { return E.Line == ALine; });
    if (existing != FEntries.end())
        *existing = MakeShaderMessage(ALine, AErrorText);
    else
        FEntries.push_back(MakeShaderMessage(ALine, AErrorText));
    Sort();
}

TLineMark TShaderErrorList::MarkForLine(int32_t ALine) const
{
    for (const TEntry& entry : FEntries)
        if (entry.Line == ALine)
            return entry.Warning ? TLineMark::Warning : TLineMark::Error;
    return TLineMark::None;
}

TRgb StatusLineColor(TStatusKind AKind)
{
    switch (AKind) {
    case TStatusKind::Error:
        return ERROR_LINE_FOREGROUND_COLOR;
    case TStatusKind::Warning:
        return WARNING_LINE_FOREGROUND_COLOR;
    case TStatusKind::Saved:
        return SAVED_MESSAGE_COLOR;
    // None has no colour of its own and takes the error colour from the return below.
    case TStatusKind::None:
        break;
    }
    return ERROR_LINE_FOREGROUND_COLOR;
}

TStatusLine ProcessedShaderStatusLine(const TShaderErrorList& AErrors)
{
    const std::string* lastWarning = nullptr;
    for (const TShaderErrorList::TEntry& entry : AErrors.Entries()) {
        if (!entry.Warning)
            return {entry.Text, TStatusKind::Error};
        lastWarning = &entry.Text;
    }
    if (lastWarning != nullptr)
        return {*lastWarning, TStatusKind::Warning};
    return {};
}

TStatusLine EditedShaderStatusLine(const TShaderErrorList& AErrors, int32_t ACaretLine)
{
    std::string message = AErrors.GetErrorTextForLine(ACaretLine);
    // A line without a message and a line whose message is empty both give an empty status line.
    if (message.empty())
        return {};
    const TStatusKind kind = AErrors.MarkForLine(ACaretLine) == TLineMark::Warning ? TStatusKind::Warning
                                                                                  : TStatusKind::Error;
    return {std::move(message), kind};
}

int32_t TopLineToShowLine(int32_t ALine, int32_t ATopLine, int32_t AVisibleLines)
{
    if (ALine >= ATopLine && ALine < ATopLine + AVisibleLines)
        return ATopLine;
    return std::max(1, ALine - AVisibleLines / 2);
}

TProcessedShader BuildProcessedShader(TStringLines AHeaderLines, const TShaderErrorList& AErrors)
{
    TProcessedShader processed;
    std::string plain;
    try {
        ShaderMinifierHToPlainString(AHeaderLines, plain, &processed.VariableNames);
    } catch (const Exception& error) {
        // Half-typed literals are common while editing: show what came before them.
        processed.ErrorText = error.what();
    }
    // Per-line marks in one pass over the (few) messages rather than a lookup per line.
    std::vector<TLineMark> marks;
    for (const TShaderErrorList::TEntry& entry : AErrors.Entries()) {
        if (entry.Line <= 0)
            continue;
        if (marks.size() < static_cast<size_t>(entry.Line) + 1)
            marks.resize(static_cast<size_t>(entry.Line) + 1, TLineMark::None);
        marks[static_cast<size_t>(entry.Line)] =
            entry.Warning ? TLineMark::Warning : TLineMark::Error;
    }
    TStringLines plainLines = SplitTextIntoLines(plain);
    processed.Lines.reserve(plainLines.size());
    for (size_t i = 0; i < plainLines.size(); ++i) {
        const size_t number = i + 1;
        const TLineMark mark = number < marks.size() ? marks[number] : TLineMark::None;
        const TRgb color = mark == TLineMark::Error     ? PROCESSED_ERROR_COLOR
                           : mark == TLineMark::Warning ? PROCESSED_WARNING_COLOR
                                                        : PROCESSED_TEXT_COLOR;
        processed.Lines.push_back({std::move(plainLines[i]), color});
    }
    return processed;
}

TProcessedLinesUpdate DiffProcessedLines(const std::vector<TProcessedShader::TLine>& AOld,
                                         const std::vector<TProcessedShader::TLine>& ANew)
{
    TProcessedLinesUpdate update;
    const size_t common = std::min(AOld.size(), ANew.size());
    size_t prefix = 0;
    // Only the text is compared, so a line whose colour alone changed stays in place and is
    // recoloured below.
    while (prefix < common && AOld[prefix].Text == ANew[prefix].Text)
        ++prefix;
    size_t suffix = 0;
    // The suffix may not reach into the prefix, or a line would be counted twice and the unsigned
    // counts below would wrap. From "a", "a" to "a", "a", "a" the prefix is 2 and the suffix 0,
    // which inserts one line at index 2.
    while (suffix < common - prefix &&
           AOld[AOld.size() - 1 - suffix].Text == ANew[ANew.size() - 1 - suffix].Text)
        ++suffix;
    update.First = prefix;
    update.OldCount = AOld.size() - prefix - suffix;
    update.NewCount = ANew.size() - prefix - suffix;
    for (size_t i = 0; i < prefix; ++i)
        if (!(AOld[i].Color == ANew[i].Color))
            update.Recolour.push_back(i);
    for (size_t i = 0; i < suffix; ++i) {
        const size_t oldIndex = AOld.size() - 1 - i;
        const size_t newIndex = ANew.size() - 1 - i;
        if (!(AOld[oldIndex].Color == ANew[newIndex].Color))
            update.Recolour.push_back(newIndex);
    }
    // The suffix loop runs from the end backwards, so its indices were added in descending order.
    std::sort(update.Recolour.begin(), update.Recolour.end());
    return update;
}

namespace {

// Bytes outside a to z pass unchanged, including those of multi-byte UTF-8 characters. Folding
// never changes a length, so match offsets hold for the original text.
char FoldCase(char AChar)
{
    return (AChar >= 'a' && AChar <= 'z') ? static_cast<char>(AChar - 'a' + 'A') : AChar;
}

bool MatchesAt(std::string_view AText, std::string_view APattern, size_t AAt)
{
    if (AAt + APattern.size() > AText.size())
        return false;
    for (size_t i = 0; i < APattern.size(); ++i)
        if (FoldCase(AText[AAt + i]) != FoldCase(APattern[i]))
            return false;
    return true;
}

std::optional<size_t> FindFrom(std::string_view AText, std::string_view APattern, size_t AFrom)
{
    // Refusing an empty pattern also ends the loop in CountMatches, which would otherwise never
    // move forward.
    if (APattern.empty() || APattern.size() > AText.size())
        return std::nullopt;
    for (size_t at = AFrom; at + APattern.size() <= AText.size(); ++at)
        if (MatchesAt(AText, APattern, at))
            return at;
    return std::nullopt;
}

std::optional<size_t> FindLastBefore(std::string_view AText, std::string_view APattern, size_t ABefore)
{
    if (APattern.empty() || APattern.size() > AText.size())
        return std::nullopt;
    // Starts one past the last place the pattern fits, as the loop steps down before it compares:
    // 10 bytes and a pattern of 3 give at most 8, so 7 is tried first. The size check above keeps
    // the subtraction from wrapping.
    size_t at = std::min(ABefore, AText.size() - APattern.size() + 1);
    while (at > 0) {
        --at;
        if (MatchesAt(AText, APattern, at))
            return at;
    }
    return std::nullopt;
}

} // namespace

size_t CountMatches(std::string_view AText, std::string_view APattern)
{
    size_t count = 0;
    size_t from = 0;
    while (std::optional<size_t> at = FindFrom(AText, APattern, from)) {
        ++count;
        // Continues after the whole match, so matches do not overlap: "aa" is counted twice in
        // "aaaa".
        from = *at + APattern.size();
    }
    return count;
}

// A match starting exactly at AFrom is found, so passing the start of the current match returns
// that match again.
std::optional<TTextMatch> FindForwardWrapping(std::string_view AText, std::string_view APattern, size_t AFrom)
{
    std::optional<size_t> at = FindFrom(AText, APattern, AFrom);
    if (!at)
        at = FindFrom(AText, APattern, 0);
    if (!at)
        return std::nullopt;
    return TTextMatch {*at, APattern.size()};
}

// Only the start has to lie before ABefore; the match may extend past it. Passing the start of the
// current match therefore steps to an earlier one, or wraps to the last.
std::optional<TTextMatch> FindBackwardWrapping(std::string_view AText, std::string_view APattern, size_t ABefore)
{
    std::optional<size_t> at = FindLastBefore(AText, APattern, ABefore);
    if (!at)
        at = FindLastBefore(AText, APattern, AText.size());
    if (!at)
        return std::nullopt;
    return TTextMatch {*at, APattern.size()};
}

std::string MatchCountCaption(size_t ACount)
{
    if (ACount == 0)
        return "Not found";
    if (ACount == 1)
        return "Found";
    return "Found " + std::to_string(ACount);
}

bool TFileChangeWatch::CheckFileChanged(const std::string& AFilePath)
{
    const Platform::TFileStamp stamp = Platform::GetFileStamp(AFilePath);
    // A modification time of -1 stands for a missing file. Recording that stamp makes the file's
    // return count as a change, even if it comes back with the stamp it had before.
    if (stamp.ModificationTimeNs == -1) {
        FAge = stamp;
        return false;
    }
    if (FAge && *FAge == stamp)
        return false;
    FAge = stamp;
    return true;
}
