/*
 * Writes grid rows as tab-separated lines and reads them back without loss. Because each cell is
 * escaped before it is joined, the raw tabs and line feeds in the text are separators, so the
 * parser can split first and unescape afterwards. Reading is all or nothing: one bad line or
 * escape gives no rows at all.
 */
#include "Model/UTimingsGridText.h"

std::string EscapeForOneLine(std::string_view AText)
{
    std::string result;
    result.reserve(AText.size());
    for (char c : AText) {
        switch (c) {
        // Doubling the backslash makes the escapes reversible: otherwise a typed backslash and t
        // would come back as a tab.
        case '\\': result += "\\\\"; break;
        case '\t': result += "\\t"; break;
        case '\n': result += "\\n"; break;
        case '\r': result += "\\r"; break;
        default: result += c;
        }
    }
    return result;
}

std::optional<std::string> UnescapeOneLine(std::string_view AText)
{
    std::string result;
    result.reserve(AText.size());
    for (size_t i = 0; i < AText.size(); ++i) {
        if (AText[i] != '\\') {
            result += AText[i];
            continue;
        }
        // Steps to the character after the backslash; a backslash at the very end has none and
        // fails.
        if (++i == AText.size())
            return std::nullopt;
        switch (AText[i]) {
        case '\\': result += '\\'; break;
        case 't': result += '\t'; break;
        case 'n': result += '\n'; break;
        case 'r': result += '\r'; break;
        default: return std::nullopt;
        }
    }
    return result;
}

std::string ComposeTimingsGridText(const std::vector<TTimingsGridRow>& ARows)
{
    std::string text;
    for (const TTimingsGridRow& row : ARows) {
        for (int column = 0; column < TIMINGS_GRID_COLUMN_COUNT; ++column) {
            if (column > 0)
                text += '\t';
            text += EscapeForOneLine(row.Cells[column]);
        }
        text += '\n';
    }
    return text;
}

std::optional<std::vector<TTimingsGridRow>> ParseTimingsGridText(std::string_view AText)
{
    std::vector<TTimingsGridRow> rows;
    size_t start = 0;
    while (start < AText.size()) {
        const size_t end = AText.find('\n', start);
        if (end == std::string_view::npos)
            return std::nullopt; // every row ends with its line feed
        const std::string_view line = AText.substr(start, end - start);
        TTimingsGridRow row;
        size_t cellStart = 0;
        for (int column = 0; column < TIMINGS_GRID_COLUMN_COUNT; ++column) {
            const size_t tab = line.find('\t', cellStart);
            const bool last = column == TIMINGS_GRID_COLUMN_COUNT - 1;
            // A tab must be absent in the last column and present in the others, so this one test
            // catches both too few and too many cells.
            if (last != (tab == std::string_view::npos))
                return std::nullopt;
            const std::optional<std::string> cell =
                UnescapeOneLine(line.substr(cellStart, last ? std::string_view::npos : tab - cellStart));
            if (!cell)
                return std::nullopt;
            row.Cells[column] = *cell;
            // In the last column tab is npos and this wraps to 0, but the loop ends before
            // cellStart is used again.
            cellStart = tab + 1;
        }
        rows.push_back(row);
        start = end + 1;
    }
    return rows;
}
