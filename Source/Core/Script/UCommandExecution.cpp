/*
 * Splits a command line into program and parameters, resolves the program to an absolute path, and
 * turns raw output bytes into lines for a callback. The file search tries the name as given first
 * and then walks the PATH entries in order. The line splitter keeps its unfinished line and
 * carriage return state between Add calls, so chunks must arrive in order and Finish must follow
 * the last one.
 */
#include "UCommandExecution.h"

#include "Common/UStringHelpers.h"
#include "Platform/PlatformFiles.h"

#include <cstdlib>
#include <filesystem>

bool SplitCommandLine(const std::string& ACommandLine, std::string& AExecutableName, std::string& AParams)
{
    std::string line = Trim(ACommandLine);
    AExecutableName.clear();
    AParams.clear();
    if (line.empty())
        return true;
    if (line.front() == '"') {
        size_t close = line.find('"', 1);
        if (close == std::string::npos) {
            // An unclosed quote makes the whole line the program name and the missing quote is
            // added, so "a b becomes "a b" with no parameters.
            AExecutableName = line + "\"";
            return true;
        }
        if (close + 1 < line.size() && line[close + 1] != ' ')
            return false;
        AExecutableName = line.substr(0, close + 1);
        AParams = Trim(std::string_view(line).substr(close + 1));
        return true;
    }
    size_t blank = line.find(' ');
    if (blank != std::string::npos) {
        AExecutableName = line.substr(0, blank);
        AParams = line.substr(blank + 1);
        return true;
    }
    AExecutableName = line;
    return true;
}

std::string GetEnv(const std::string& EnvVar)
{
    const char* value = std::getenv(EnvVar.c_str());
    return value ? std::string(value) : std::string();
}

std::string FindProgramAlongPath(const std::string& AProgramName)
{
    const std::string searchPath = GetEnv("PATH");
    size_t start = 0;
    // With ':' as separator, /a:/b has size 5: its entries end at 2 and 5, start becomes 3 and
    // then 6, which ends the loop.
    while (start <= searchPath.size()) {
        size_t end = searchPath.find(Platform::SearchPathSeparator, start);
        if (end == std::string::npos)
            end = searchPath.size();
        std::string entry = searchPath.substr(start, end - start);
        if (!entry.empty()) {
            if (entry.back() != Platform::PathDelimiter)
                entry += Platform::PathDelimiter;
            if (Platform::IsExecutableFile(entry + AProgramName))
                return entry + AProgramName;
        }
        start = end + 1;
    }
    return std::string();
}

std::string FindFileFromSearchPath(const std::string& AFileName)
{
    const std::string name = RemoveQuotes(AFileName);
    if (name.empty())
        return std::string();

    std::string hit;
    if (Platform::IsExecutableFile(name))
        hit = name;
    else if (!std::filesystem::path(name).is_absolute())
        hit = FindProgramAlongPath(name);
    if (hit.empty())
        return std::string();
    return std::filesystem::absolute(hit).lexically_normal().string();
}

TProcessOutputLineSplitter::TProcessOutputLineSplitter(TLineSink AOnLine) : FOnLine(std::move(AOnLine)) {}

void TProcessOutputLineSplitter::Add(const char* AData, size_t ASize)
{
    for (size_t i = 0; i < ASize; ++i) {
        // Without the unsigned cast, bytes from 128 up could be negative and fail the range test.
        const unsigned char byte = static_cast<unsigned char>(AData[i]);
        // A line feed after a carriage return falls through to the range test below and is dropped
        // there. The flag is a member, so the pair is also recognised when it is split across two
        // Add calls.
        const bool lineFeedAfterCarriageReturn = byte == '\n' && FLastWasCarriageReturn;
        FLastWasCarriageReturn = byte == '\r';
        if (byte == '\r' || (byte == '\n' && !lineFeedAfterCarriageReturn)) {
            FOnLine(FCurrentLine);
            FCurrentLine.clear();
        } else if (byte >= 32 && byte <= 254) {
            FCurrentLine += static_cast<char>(byte);
        }
    }
}

void TProcessOutputLineSplitter::Finish()
{
    FOnLine(FCurrentLine);
    FCurrentLine.clear();
    FLastWasCarriageReturn = false;
}
