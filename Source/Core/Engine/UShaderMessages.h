#pragma once

// The shader compiler's messages by source line: read once from the compiler's log by the
// engine, then shown as they are by the log and the shader editor.

#include "Common/UTextFiles.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct TShaderMessage {
    int32_t Line = 0;     // 1-based line of the shader text the compiler saw
    std::string Text;     // the compiler's whole log line, or "?" when it says nothing more
    bool Warning = false; // the compiler calls it a warning (see GLErrorLooksLikeWarningOnly)
    bool operator==(const TShaderMessage& AOther) const = default;
};
using TShaderMessages = std::vector<TShaderMessage>;

// True when "WARNING" (any case) starts within the first 19 characters of the message: the
// compiler's own prefix. A "warning" further right is part of an error's text.
bool GLErrorLooksLikeWarningOnly(std::string_view AText);

// A message for a line, classified as error or warning by its text.
TShaderMessage MakeShaderMessage(int32_t ALine, std::string AText);

// The messages of a compiler log, one per line number (a later log line for the same
// number replaces the earlier one), in the order of their "line=text" entries compared as
// text ignoring case (so line 10 comes before line 9). Log lines point at a line as
//   Mesa      0:12(3): error: ...      (source string, line, column)
//   glslang   ERROR: 0:12: ...         (also WARNING:)
//   NVIDIA    0(12) : error C0000: ... (source string, line in parentheses)
// or, in general, by a number of at most four characters in the first parentheses with
// something in front of them; other lines and line numbers below 1 are left out.
TShaderMessages ShaderMessagesFromCompilerLog(const std::string& ALog);

// The messages as the entries "line=text", in the same order.
TStringLines ShaderMessageEntries(const TShaderMessages& AMessages);
