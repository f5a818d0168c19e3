#pragma once

// The timings editor's grid as plain text, for its recovery copy: every cell exactly as
// typed (also a half-typed time or a text with line breaks), one row per line.

#include "Model/UTimingsAndTextsEditing.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Backslash, tab, line feed and carriage return written as "\\", "\t", "\n" and "\r", so
// that the text fits on one line and holds no tab.
std::string EscapeForOneLine(std::string_view AText);
// The reverse of EscapeForOneLine; none for a backslash that starts no such pair.
std::optional<std::string> UnescapeOneLine(std::string_view AText);

// One line per row, each of the row's cells escaped and separated by tabs.
std::string ComposeTimingsGridText(const std::vector<TTimingsGridRow>& ARows);
// None when a line does not hold exactly one cell per column.
std::optional<std::vector<TTimingsGridRow>> ParseTimingsGridText(std::string_view AText);
