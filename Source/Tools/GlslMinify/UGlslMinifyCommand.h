#pragma once

// The shader_minifier command line: reads a GLSL file and writes it, minified, as a C
// header in the c-variables layout of Shader Minifier, which the studio reads back.

#include "UGlslMinifier.h"

#include <ostream>
#include <string>
#include <vector>

// Exit statuses.
inline constexpr int MINIFY_OK = 0;
inline constexpr int MINIFY_FAILED = 1; // unreadable input, a shader it cannot read, an unwritable output
inline constexpr int MINIFY_USAGE = 2;  // a command line it does not understand

inline constexpr const char* MINIFY_DEFAULT_OUTPUT = "shader_code.h";

// The header: a generator line, a guard made from the output file's name, one
// "# define VAR_<name> "<short>"" line per renamed external (sorted by name), and the
// shader as one C string literal per piece, assigned to a variable named after the input
// file.
std::string FormatCVariablesHeader(const TGlslMinifiedShader& AShader, const std::string& AInputFileName,
                                   const std::string& AOutputFileName);

// Runs the tool with its arguments (without the program name). "-o -" writes the header
// to AOut; messages, verbose lines included, go to AErr.
int RunShaderMinifier(const std::vector<std::string>& AArguments, std::ostream& AOut, std::ostream& AErr);
