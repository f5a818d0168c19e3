#pragma once

#include <string>
#include <string_view>
#include <vector>

using TStringLines = std::vector<std::string>;

// Splits a text into lines. CR LF, LF and CR each end a line; a final line break does
// not start another (empty) line.
TStringLines SplitTextIntoLines(std::string_view AText);

// The lines, each followed by the platform's line break.
std::string JoinLines(const TStringLines& ALines);

// Reads a whole file; a file that cannot be read raises EFOpenError naming it and the reason.
std::string LoadFileToString(const std::string& AFileName);
TStringLines LoadLinesFromFile(const std::string& AFileName);

// Writes the file through a temporary file in its folder that is renamed over it, so
// that a crash or a full disk never leaves it half written. Raises EWriteError (or
// EFOpenError when the folder cannot take a new file) naming the file and the reason.
void SaveStringToFileAtomically(const std::string& AFileName, std::string_view AText);
void SaveLinesToFile(const std::string& AFileName, const TStringLines& ALines);
