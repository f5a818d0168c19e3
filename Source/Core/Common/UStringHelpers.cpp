/*
 * Trims, folds, compares, parses and splits byte strings. Case folding goes through two ASCII-only
 * functions, so results do not depend on the locale and bytes above 127 pass unchanged.
 * SplitShellWords is the one scanner with state: it walks the text once and builds a word across
 * quoted and unquoted pieces.
 */
#include "UStringHelpers.h"

#include "UExceptions.h"

#include <algorithm>
#include <charconv>

namespace {

char LowerAscii(char AChar)
{
    return (AChar >= 'A' && AChar <= 'Z') ? static_cast<char>(AChar - 'A' + 'a') : AChar;
}

char UpperAscii(char AChar)
{
    return (AChar >= 'a' && AChar <= 'z') ? static_cast<char>(AChar - 'a' + 'A') : AChar;
}

} // namespace

std::string TrimLeft(std::string_view AString)
{
    size_t first = 0;
    while (first < AString.size() && IsBlankOrControl(AString[first]))
        ++first;
    return std::string(AString.substr(first));
}

std::string TrimRight(std::string_view AString)
{
    size_t end = AString.size();
    while (end > 0 && IsBlankOrControl(AString[end - 1]))
        --end;
    return std::string(AString.substr(0, end));
}

std::string Trim(std::string_view AString)
{
    size_t first = 0;
    size_t end = AString.size();
    while (first < end && IsBlankOrControl(AString[first]))
        ++first;
    // Stopping at first keeps the length from going below zero when the text is all blanks; the
    // result is then empty.
    while (end > first && IsBlankOrControl(AString[end - 1]))
        --end;
    return std::string(AString.substr(first, end - first));
}

std::string LowerCase(std::string_view AString)
{
    std::string result(AString);
    std::transform(result.begin(), result.end(), result.begin(), LowerAscii);
    return result;
}

std::string UpperCase(std::string_view AString)
{
    std::string result(AString);
    std::transform(result.begin(), result.end(), result.begin(), UpperAscii);
    return result;
}

bool SameText(std::string_view A, std::string_view B)
{
    // Folding keeps the length, so texts of different size cannot match.
    if (A.size() != B.size())
        return false;
    for (size_t i = 0; i < A.size(); ++i)
        if (LowerAscii(A[i]) != LowerAscii(B[i]))
            return false;
    return true;
}

bool StartsWithText(std::string_view AString, std::string_view APrefix)
{
    return AString.size() >= APrefix.size() && SameText(AString.substr(0, APrefix.size()), APrefix);
}

bool TryStrToInt(std::string_view AText, int32_t& AValue)
{
    int32_t value = 0;
    auto [end, error] = std::from_chars(AText.data(), AText.data() + AText.size(), value);
    // "12a" parses as 12 but stops before the end, "+5" and " 5" fail at the first character, and
    // 2147483648 is out of range; all are refused.
    if (AText.empty() || error != std::errc() || end != AText.data() + AText.size())
        return false;
    // Written on success alone, so the caller's value survives a refused text.
    AValue = value;
    return true;
}

int32_t StrToIntDef(std::string_view AText, int32_t ADefault)
{
    int32_t value = ADefault;
    return TryStrToInt(AText, value) ? value : ADefault;
}

std::string RemoveQuotes(std::string_view AString)
{
    std::string result;
    result.reserve(AString.size());
    for (char c : AString)
        if (c != '"')
            result += c;
    return result;
}

void SplitStringInTwo(std::string_view AString, std::string_view ASeparator, std::string& AFirstPart,
                      std::string& ASecondPart)
{
    // An empty separator would be found at 0, so it counts as absent. "A=B=C" split at "=" gives
    // "A" and "B=C".
    size_t at = ASeparator.empty() ? std::string_view::npos : AString.find(ASeparator);
    if (at == std::string_view::npos) {
        AFirstPart = std::string(AString);
        ASecondPart.clear();
        return;
    }
    // AString must not view AFirstPart, since the second part is still cut from it after this
    // assignment.
    AFirstPart = std::string(AString.substr(0, at));
    ASecondPart = std::string(AString.substr(at + ASeparator.size()));
}

std::vector<std::string> SplitShellWords(std::string_view AParams)
{
    std::vector<std::string> words;
    std::string word;
    // Tracks a started word apart from its text, so '' gives an empty word instead of none.
    bool inWord = false;
    size_t i = 0;
    const size_t n = AParams.size();
    while (i < n) {
        char c = AParams[i];
        if (IsBlankOrControl(c)) {
            if (inWord)
                words.push_back(std::move(word));
            // A moved-from string has an unspecified value, so it is cleared before reuse.
            word.clear();
            inWord = false;
            ++i;
        } else if (c == '\'') {
            size_t close = AParams.find('\'', i + 1);
            if (close == std::string_view::npos)
                throw Exception("Unterminated single quote in command parameters: " + std::string(AParams));
            // A closing quote does not end the word: a'b c'"d" is the single word ab cd.
            word.append(AParams.substr(i + 1, close - i - 1));
            inWord = true;
            i = close + 1;
        } else if (c == '"') {
            ++i;
            bool closed = false;
            while (i < n) {
                char d = AParams[i];
                if (d == '"') {
                    closed = true;
                    ++i;
                    break;
                }
                if (d == '\\' && i + 1 < n &&
                    (AParams[i + 1] == '"' || AParams[i + 1] == '\\' || AParams[i + 1] == '$' || AParams[i + 1] == '`')) {
                    word += AParams[i + 1];
                    i += 2;
                } else {
                    // A backslash before any other character is kept, so "\n" stays two
                    // characters.
                    word += d;
                    ++i;
                }
            }
            if (!closed)
                throw Exception("Unterminated double quote in command parameters: " + std::string(AParams));
            inWord = true;
        } else if (c == '\\' && i + 1 < n) {
            word += AParams[i + 1];
            inWord = true;
            i += 2;
        } else {
            // A backslash that is the very last character also lands here and is kept.
            word += c;
            inWord = true;
            ++i;
        }
    }
    // The last word may have no blank after it to push it.
    if (inWord)
        words.push_back(std::move(word));
    return words;
}
