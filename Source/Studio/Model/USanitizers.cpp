/*
 * Turns typed text into a quoted name, a decimal number or a run of digits by dropping the
 * characters that do not fit, so no input is rejected. No state is kept between calls. The number
 * functions do not check the range of what they return.
 */
#include "USanitizers.h"

#include "Common/UStringHelpers.h"

namespace {

bool IsDigit(char AChar)
{
    return AChar >= '0' && AChar <= '9';
}

} // namespace

std::string SanitizeUniformName(const std::string& AString)
{
    std::string result = "'";
    for (const char c : AString)
        if (c != '"' && c != '\'')
            result += c;
    return result + "'";
}

std::string SanitizeFloat(const std::string& AString)
{
    const std::string text = Trim(AString);
    std::string result;
    bool integerDigit = false;
    bool decimalPoint = false;
    bool fractionDigit = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '-' && i == 0) {
            result += '-';
        } else if (IsDigit(c)) {
            result += c;
            (decimalPoint ? fractionDigit : integerDigit) = true;
        } else if (c == '.' && !decimalPoint) {
            // With no digit so far, ".5" becomes "0.5" and "-.5" becomes "-0.5", since the minus
            // is already in the result.
            if (!integerDigit)
                result += '0';
            result += '.';
            decimalPoint = true;
        }
    }
    if (!decimalPoint)
        result += ".0";
    else if (!fractionDigit)
        result += "0";
    return result;
}

std::string SanitizeFloatIfNotEmpty(const std::string& AString)
{
    // Tested before trimming, so a text of blanks alone is not empty here and becomes ".0".
    return AString.empty() ? AString : SanitizeFloat(AString);
}

std::string SanitizePositiveInt(const std::string& AString)
{
    std::string result;
    for (const char c : Trim(AString))
        if (IsDigit(c))
            result += c;
    return result;
}
