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
// renaming line. A string literal without its closing quote raises Exception naming the
// zero-based line; what was gathered before that line stays in the outputs.
void ShaderMinifierHToPlainString(TStringLines& AStrings, std::string& APlainString, TStringLines* AVariableNames);

// True when the file name's extension, in lower case, is ".h": the file is read as a
// minifier header rather than as shader source.
bool IsShaderMinifierHeaderFileName(const std::string& AFileName);

// What happens to the text of each string literal before it is appended.
enum TEscapeSequenceHandling {
    eshReplace, // backslash-n becomes a line break (ReplaceEscapeSequences)
    eshKeep     // the literal text is taken as it stands
};

// As above, with the treatment of the literals' escape sequences chosen by the caller.
void ShaderMinifierHToPlainString(TStringLines& AStrings, std::string& APlainString, TStringLines* AVariableNames,
                                  TEscapeSequenceHandling AEscapeSequences);
