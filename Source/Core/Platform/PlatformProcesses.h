#pragma once

// Running programs to their end and collecting what they print, and where the running
// program itself lies.

#include <cstddef>
#include <functional>
#include <string>

namespace Platform {

// Absolute path of the running program.
std::string ExecutablePath();

using TProcessOutputSink = std::function<void(const char* AData, size_t ASize)>;

// Runs a program directly (no shell) in the current folder with the inherited
// environment. AParams is split into arguments by shell-like word rules without any
// expansion. Standard output and standard error go into one pipe whose bytes reach
// AOnOutput in blocks of at most AReadBlockSize as they arrive; standard input is empty.
// Returns the exit code (128 + signal number for a program killed by a signal). Raises
// Exception when the parameters cannot be split or the program cannot be started.
int RunProcess(const std::string& AProgramPath, const std::string& AParams, const TProcessOutputSink& AOnOutput,
               size_t AReadBlockSize);

} // namespace Platform
