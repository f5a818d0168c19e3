#pragma once

// How the studio starts the external text editor (SciTE) at a line of a file: the program
// is "scite", found along PATH only, and gets the file and "-goto:LINE" as two arguments.
// The window side (UExternalTextEditorLauncher) starts it; this part decides what to start.

#include <cstdint>
#include <string>
#include <vector>

inline constexpr const char* EXTERNAL_TEXT_EDITOR_PROGRAM = "scite";

struct TExternalTextEditorCall {
    std::string Program;                // absolute path, empty when scite is not on PATH
    std::vector<std::string> Arguments; // file name, "-goto:N"
    std::string WorkFolder;
};

TExternalTextEditorCall ExternalTextEditorCall(const std::string& ADirectory, const std::string& AFileName,
                                               int32_t ALineNumber);

// The log line shown when the editor cannot be started.
std::string ExternalTextEditorMissingMessage(const std::string& AFileName, int32_t ALineNumber);
