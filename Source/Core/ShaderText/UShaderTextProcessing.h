#pragma once

// Shader text preprocessing shared by the studio and the console tools.

#include "Common/UTextFiles.h"

#include <string>

// Marker of a renaming line in a minifier header.
inline constexpr const char* DEFINE_VAR_PREFIX = "define VAR_";

// Replaces every character of every // and /* */ comment by a blank, in place.
void RemoveCComments(TStringLines& AStrings);

// Every backslash-n pair becomes carriage return + line feed; nothing else changes.
std::string ReplaceEscapeSequences(const std::string& AString);

// Turns the lines of a minifier header (comments blanked in place) into the plain shader
// text and, when AVariableNames is given, appends one renaming entry (NAME='short') per
// renaming line.
void ShaderMinifierHToPlainString(TStringLines& AStrings, std::string& APlainString, TStringLines* AVariableNames);
