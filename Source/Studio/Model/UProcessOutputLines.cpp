/*
 * Build output is judged by plain text search in a lower-cased copy of the line, and each class
 * has a fixed colour. The indentation and the search for a file reference work on the line alone,
 * and nothing is remembered from one line to the next.
 */
#include "UProcessOutputLines.h"

#include "Common/UStringHelpers.h"

#include <array>
#include <vector>

namespace {

bool ContainsIgnoringCase(const std::string& ALowerCaseText, std::string_view ALowerCaseFragment)
{
    return ALowerCaseText.find(ALowerCaseFragment) != std::string::npos;
}

} // namespace

TProcessOutputLineClass ClassifyProcessOutputLine(std::string_view ALine)
{
    if (ALine.substr(0, 2) == "> ")
        return TProcessOutputLineClass::CommandEcho;
    const std::string lower = LowerCase(ALine);
    // The fragments must be lower case, like the line they are sought in. Their blanks and
    // punctuation keep "0 errors, success" out of this class, so that line ends as Success.
    static constexpr std::array<std::string_view, 6> errorFragments = {"rror:",  " error ", "annot find",
                                                                       "error!", "error.",  " cannot open "};
    for (std::string_view fragment : errorFragments)
        if (ContainsIgnoringCase(lower, fragment))
            return TProcessOutputLineClass::Error;
    if (ContainsIgnoringCase(lower, "success"))
        return TProcessOutputLineClass::Success;
    if (ContainsIgnoringCase(lower, "arning"))
        return TProcessOutputLineClass::Warning;
    return TProcessOutputLineClass::Other;
}

TRgbColour ProcessOutputLineColour(TProcessOutputLineClass AClass)
{
    switch (AClass) {
    case TProcessOutputLineClass::CommandEcho:
        return {128, 128, 255};
    case TProcessOutputLineClass::Error:
        return {255, 0, 0};
    case TProcessOutputLineClass::Success:
        return {0, 160, 0};
    case TProcessOutputLineClass::Warning:
        return {175, 128, 0};
    // Falls to the grey below, which also serves a value outside the enumeration.
    case TProcessOutputLineClass::Other:
        break;
    }
    return {192, 192, 192};
}

std::string IndentProcessOutputLine(std::string_view ALine, int32_t AIndentDepth)
{
    std::string text;
    // Widened before multiplying, so a large depth does not overflow int32_t.
    const size_t blanks = AIndentDepth > 0 ? size_t(AIndentDepth) * 4 : 0;
    text.reserve(blanks + ALine.size());
    text.append(blanks, ' ');
    text.append(ALine);
    return text;
}

bool LooksLikeReferenceToTextFile(std::string_view AString, std::string& AOutFileName, int32_t& AOutRow)
{
    std::vector<std::string_view> words;
    size_t start = 0;
    // Three words settle the answer: "a.glsl:12:5: text" stops after "a.glsl", "12" and "5".
    while (start < AString.size() && words.size() < 3) {
        const size_t colon = AString.find(':', start);
        const size_t end = colon == std::string_view::npos ? AString.size() : colon;
        if (end > start)
            words.push_back(AString.substr(start, end - start));
        // Without a further colon this lands one past the size and ends the loop.
        start = end + 1;
    }
    if (words.size() < 3)
        return false;
    AOutFileName = std::string(words[0]);
    AOutRow = StrToIntDef(words[1], 0);
    return true;
}
