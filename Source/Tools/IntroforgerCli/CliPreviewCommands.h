/*
 * Declares the frame and wav commands with their usage lines.
 */
#pragma once

#include "CliCommon.h"

extern const char* const CLI_FRAME_USAGE;
extern const char* const CLI_WAV_USAGE;

int RunFrameCommand(const TCliArguments& AArguments);
int RunWavCommand(const TCliArguments& AArguments);
