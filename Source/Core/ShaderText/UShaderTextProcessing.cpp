#include "UShaderTextProcessing.h"

#include "Common/UExceptions.h"
#include "Common/UStringHelpers.h"
#include "Platform/PlatformFiles.h"

#include <cstring>

void RemoveCComments(TStringLines& AStrings)
{
    // A block comment may run over many lines; openers and closers are only recognised
    // within one line.
    bool inBlockComment = false;
    for (auto& line : AStrings) {
        size_t position = 0;
        const size_t length = line.size();
        while (position < length) {
            const bool hasNext = position + 1 < length;
            if (inBlockComment) {
                if (line[position] == '*' && hasNext && line[position + 1] == '/') {
                    line[position] = ' ';
                    line[position + 1] = ' ';
                    inBlockComment = false;
                    position += 2;
                } else {
                    line[position] = ' ';
                    ++position;
                }
            } else if (line[position] == '/' && hasNext && line[position + 1] == '*') {
                line[position] = ' ';
                line[position + 1] = ' ';
                inBlockComment = true;
                position += 2;
            } else if (line[position] == '/' && hasNext && line[position + 1] == '/') {
                line.replace(position, length - position, length - position, ' ');
                break;
            } else {
                ++position;
            }
        }
    }
}

std::string ReplaceEscapeSequences(const std::string& AString)
{
    std::string result;
    result.reserve(AString.size());
    size_t position = 0;
    while (position < AString.size()) {
        if (AString[position] == '\\' && position + 1 < AString.size() && AString[position + 1] == 'n') {
            result += "\r\n";
            position += 2;
        } else {
            result += AString[position];
            ++position;
        }
    }
    return result;
}

bool IsShaderMinifierHeaderFileName(const std::string& AFileName)
{
    // The extension runs from the last dot of the file's own name, so "shader.H" and
    // ".h" count, "shader.h.glsl" and "folder.h/shader" do not.
    const size_t dot = AFileName.rfind('.');
    if (dot == std::string::npos)
        return false;
    const size_t delimiter = AFileName.rfind(Platform::PathDelimiter);
    if (delimiter != std::string::npos && delimiter > dot)
        return false;
    return LowerCase(AFileName.substr(dot)) == ".h";
}

void ShaderMinifierHToPlainString(TStringLines& AStrings, std::string& APlainString, TStringLines* AVariableNames)
{
    ShaderMinifierHToPlainString(AStrings, APlainString, AVariableNames, eshReplace);
}

void ShaderMinifierHToPlainString(TStringLines& AStrings, std::string& APlainString, TStringLines* AVariableNames,
                                  TEscapeSequenceHandling AEscapeSequences)
{
    APlainString.clear();
    RemoveCComments(AStrings);

    const size_t markerLength = std::strlen(DEFINE_VAR_PREFIX);
    for (size_t index = 0; index < AStrings.size(); ++index) {
        const std::string line = Trim(AStrings[index]);
        const size_t marker = line.find(DEFINE_VAR_PREFIX);
        const size_t quote = line.find('"');

        // A renaming line has its marker before the first double quote, e.g.
        // `# define VAR_time "v"` (current minifiers) or `# define VAR_TIME "v"` (old
        // ones); the name keeps the case the header gives it.
        if (marker != std::string::npos && quote != std::string::npos && marker < quote) {
            std::string entry = line.substr(marker + markerLength);
            const size_t blank = entry.find(' ');
            if (blank == std::string::npos)
                continue;
            entry[blank] = '=';
            for (char& character : entry)
                if (character == '"')
                    character = '\'';
            if (AVariableNames)
                AVariableNames->push_back(entry);
            continue;
        }

        if (quote == std::string::npos)
            continue;
        // Only the first literal of a line counts; a backslash does not protect a quote.
        const std::string rest = line.substr(quote + 1);
        if (rest.empty())
            continue;
        const size_t closingQuote = rest.find('"');
        if (closingQuote == std::string::npos)
            throw Exception("Error: ending quote missing on shader source line " + std::to_string(index));
        const std::string literal = rest.substr(0, closingQuote);
        if (literal.empty())
            continue;
        APlainString += AEscapeSequences == eshReplace ? ReplaceEscapeSequences(literal) : literal;
    }
}
