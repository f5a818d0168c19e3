#pragma once

#include "Common/USharedTypes.h"

#include <string>
#include <vector>

// Exit statuses of every IntroforgerCli command.
enum TCliExitStatus { CLI_OK = 0, CLI_FAILED = 1, CLI_USAGE = 2 };

using TCliArguments = std::vector<std::string>;

// Raised by argument parsing; main prints the message and the command's usage.
struct TCliUsageError {
    std::string Message;
};

// Prints a log line to standard output, indented by four blanks per depth level.
TAddProcessOutputLineEvent CliLogPrinter();

// Work folder form: a trailing delimiter added when missing.
std::string WithTrailingDelimiter(const std::string& AFolder);
