#pragma once

// Turning one command line of a build script into a running program: splitting it into
// program and parameters, finding the program along PATH, and cutting the program's
// output into log lines.

#include <cstddef>
#include <functional>
#include <string>

// Bytes requested from a program's output pipe per read.
inline constexpr size_t EXEC_OUTPUT_BUFFER_SIZE = 2048;

// Splits a command line into the program (quotes kept) and its parameters. False when a
// quoted program name is followed directly by something other than a blank.
bool SplitCommandLine(const std::string& ACommandLine, std::string& AExecutableName, std::string& AParams);

// Value of an environment variable, empty when it is not set.
std::string GetEnv(const std::string& EnvVar);

// The first PATH entry joined with AProgramName that is an executable file; never the
// current folder. Empty when there is none.
std::string FindProgramAlongPath(const std::string& AProgramName);

// Absolute path of the program: the name as given (relative to the current folder, or
// absolute) or else the first PATH entry that holds an executable file of exactly that
// name. Empty when there is none. Double quotes in the name are ignored.
std::string FindFileFromSearchPath(const std::string& AFileName);

// Cuts program output into lines: a carriage return or a line feed ends a line (CR LF
// ends one line), bytes 32 to 254 are kept and every other byte is dropped.
class TProcessOutputLineSplitter {
public:
    using TLineSink = std::function<void(const std::string& ALine)>;

    explicit TProcessOutputLineSplitter(TLineSink AOnLine);
    void Add(const char* AData, size_t ASize);
    // Emits the line being assembled, even when it is empty.
    void Finish();

private:
    TLineSink FOnLine;
    std::string FCurrentLine;
    bool FLastWasCarriageReturn = false;
};
