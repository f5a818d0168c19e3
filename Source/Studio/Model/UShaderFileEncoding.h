#pragma once

// The shader editor works on UTF-8 text. A shader file that is not valid UTF-8 (one saved
// in Latin-1, with bytes like 0xE9 for "é") is taken as Latin-1: every byte is one
// character, shown as that character and written back as that byte, so a save leaves
// every byte the user did not touch as it was.

#include <string>
#include <string_view>

enum class TShaderFileEncoding { sfeUtf8, sfeLatin1 };

// UTF-8 when the bytes are valid UTF-8 (ASCII included), else Latin-1.
TShaderFileEncoding DetectShaderFileEncoding(std::string_view ABytes);
bool IsValidUtf8Text(std::string_view ABytes);

// The file's bytes as UTF-8 text.
std::string DecodeShaderFile(std::string_view ABytes, TShaderFileEncoding AEncoding);
// The text as the file's bytes. A character the encoding cannot hold raises Exception
// naming the file, the line and the character; nothing is written then.
std::string EncodeShaderFile(std::string_view AUtf8Text, TShaderFileEncoding AEncoding, const std::string& AFileName);
