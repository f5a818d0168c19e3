/*
 * Turns files into strings or lines and back. Reading goes from LoadFileToString through
 * SplitTextIntoLines; writing goes from JoinLines to an atomic write by the platform layer. A
 * round trip through lines changes the line breaks to the platform's and ends the last line with
 * one.
 */
#include "UTextFiles.h"

#include "Platform/PlatformFiles.h"
#include "UExceptions.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

TStringLines SplitTextIntoLines(std::string_view AText)
{
    TStringLines lines;
    size_t start = 0;
    size_t i = 0;
    while (i < AText.size()) {
        char c = AText[i];
        if (c == '\r' || c == '\n') {
            lines.emplace_back(AText.substr(start, i - start));
            // For "a\r\nb" this steps over the LF, so start becomes 3 and no empty line appears in
            // between.
            if (c == '\r' && i + 1 < AText.size() && AText[i + 1] == '\n')
                ++i;
            start = ++i;
        } else {
            ++i;
        }
    }
    if (start < AText.size())
        lines.emplace_back(AText.substr(start));
    return lines;
}

std::string JoinLines(const TStringLines& ALines)
{
    std::string text;
    size_t size = 0;
    // Two leaves room for the longest line break, CR LF.
    for (const auto& line : ALines)
        size += line.size() + 2;
    text.reserve(size);
    for (const auto& line : ALines) {
        text += line;
        text += Platform::LineBreak;
    }
    return text;
}

std::string LoadFileToString(const std::string& AFileName)
{
    std::ifstream in(AFileName, std::ios::binary);
    // On some platforms a folder opens as a stream and fails only when read, so it is refused
    // here.
    if (in && std::filesystem::is_directory(AFileName))
        throw EFOpenError("Cannot open file \"" + AFileName + "\". " + std::strerror(EISDIR));
    if (!in)
        throw EFOpenError("Cannot open file \"" + AFileName + "\". " + std::strerror(errno));
    std::ostringstream contents;
    // An empty file sets the fail state of contents, not of in, and yields an empty string.
    contents << in.rdbuf();
    if (in.bad())
        throw EFOpenError("Cannot read file \"" + AFileName + "\". " + std::strerror(errno));
    return std::move(contents).str();
}

TStringLines LoadLinesFromFile(const std::string& AFileName)
{
    return SplitTextIntoLines(LoadFileToString(AFileName));
}

void SaveStringToFileAtomically(const std::string& AFileName, std::string_view AText)
{
    Platform::WriteFileAtomically(AFileName, AText);
}

void SaveLinesToFile(const std::string& AFileName, const TStringLines& ALines)
{
    SaveStringToFileAtomically(AFileName, JoinLines(ALines));
}
