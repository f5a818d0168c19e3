/*
 * Declares the video command and its usage line for the command table.
 */
#pragma once

#include "CliCommon.h"

extern const char* const CLI_VIDEO_USAGE;

int RunVideoCommand(const TCliArguments& AArguments);
