#pragma once

#include "CliCommon.h"

extern const char* const CLI_SCRIPT_USAGE;

// IntroforgerCli script [-C DIR] [-D NAME=VALUE]... [--dummy-target] SCRIPT
int RunScriptCommand(const TCliArguments& AArguments);
