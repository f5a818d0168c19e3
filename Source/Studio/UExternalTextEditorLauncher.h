#pragma once

// Starts the external text editor (scite, found along PATH) on a file at a line, as its own
// process that outlives nothing of ours. The main window uses it for its "Open" buttons,
// the build log for double-clicked "file:line" lines.

#include "Common/USharedTypes.h"

#include <cstdint>
#include <string>

// Starts "scite AFileName -goto:ALineNumber" in ADirectory. When scite is not on PATH or
// cannot be started, says so through ALog (one error line) and returns false.
bool OpenFileInExternalTextEditor(const std::string& ADirectory, const std::string& AFileName, int32_t ALineNumber,
                                  const TAddProcessOutputLineEvent& ALog);
