#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Text helpers shared by the interpreter, the engine and the tools. Strings are byte
// strings; only ASCII letters are folded when comparing without regard to case.

// True for the bytes that trimming removes: every code from 0 to 32.
inline bool IsBlankOrControl(char AChar)
{
    return static_cast<unsigned char>(AChar) <= 32;
}

std::string Trim(std::string_view AString);
std::string TrimLeft(std::string_view AString);
std::string TrimRight(std::string_view AString);

std::string LowerCase(std::string_view AString);
std::string UpperCase(std::string_view AString);
bool SameText(std::string_view A, std::string_view B);
bool StartsWithText(std::string_view AString, std::string_view APrefix);

// The text as a decimal 32-bit integer when it is exactly one (digits with an optional
// leading "-", nothing else), whatever the locale.
bool TryStrToInt(std::string_view AText, int32_t& AValue);
int32_t StrToIntDef(std::string_view AText, int32_t ADefault);

// AString with every double-quote character removed, wherever it stands.
std::string RemoveQuotes(std::string_view AString);

// Splits at the first occurrence of ASeparator (which is dropped); without one, the
// first part is the whole string and the second part is empty.
void SplitStringInTwo(std::string_view AString, std::string_view ASeparator, std::string& AFirstPart,
                      std::string& ASecondPart);

// Splits command parameters into words the way a POSIX shell does, without any
// expansion: blanks separate words, single quotes keep everything literally, double
// quotes group and honour \" \\ \$ \`, and a backslash outside quotes keeps the next
// character. An unterminated quote raises Exception.
std::vector<std::string> SplitShellWords(std::string_view AParams);
