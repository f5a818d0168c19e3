#pragma once

#include <string>

// Text clean-ups the main window applies to what the user typed before it stores a value.

// Removes every quote of either kind and encloses the rest in single quotes: time, "time"
// and 'time' all become 'time'; an empty text becomes ''.
std::string SanitizeUniformName(const std::string& AString);

// Keeps what makes a decimal number out of the text: an optional leading minus, digits, the
// first decimal point (with a 0 before it when no digit came first), and always a fraction
// part. "12" becomes "12.0", "-3.5.7" becomes "-3.57", "abc" becomes ".0".
std::string SanitizeFloat(const std::string& AString);

// As SanitizeFloat, but an empty text stays empty (so clearing an edit can remove the value).
std::string SanitizeFloatIfNotEmpty(const std::string& AString);

// Keeps only the digits: "1 2x3" becomes "123", "-5" becomes "5".
std::string SanitizePositiveInt(const std::string& AString);
