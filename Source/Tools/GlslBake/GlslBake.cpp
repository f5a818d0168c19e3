// GlslBake <input file> <shader text output file> [variable names output file]
//
// Minifier header (.h): writes the text of its string literals as they stand (escape
// sequences such as backslash-n stay two characters) and, when asked, the uniform
// renamings as NAME='short' lines. Any other input is copied line by line.
// Errors print their message on standard error and end the program with status 1;
// an output file not yet written is then left as it was.

#include "Common/UTextFiles.h"
#include "Platform/PlatformFiles.h"
#include "ShaderText/UShaderTextProcessing.h"

#include <cstdio>
#include <exception>
#include <string>

namespace {

void WriteLine(const std::string& ALine)
{
    std::fwrite(ALine.data(), 1, ALine.size(), stdout);
    std::fputs(Platform::LineBreak, stdout);
}

void Run(int argc, char** argv)
{
    if (argc < 3) {
        WriteLine("Usage: GlslBake <input file> <shader text output file> [variable names output file]");
        return;
    }
    const std::string inFileName = argv[1];
    const std::string outFileName = argv[2];
    const bool hasVariableNamesFile = argc > 3;
    const std::string variableNamesFileName = hasVariableNamesFile ? argv[3] : "";

    TStringLines inLines = LoadLinesFromFile(inFileName);
    TStringLines variableNames;
    if (IsShaderMinifierHeaderFileName(inFileName)) {
        std::string plainString;
        ShaderMinifierHToPlainString(inLines, plainString, &variableNames, eshKeep);
        SaveStringToFileAtomically(outFileName, plainString);
        WriteLine("Wrote " + std::to_string(plainString.size()) + " bytes to " + outFileName + ".");
    } else {
        SaveLinesToFile(outFileName, inLines);
        WriteLine("Wrote the text lines from " + inFileName + " to " + outFileName + " without processing.");
    }

    if (hasVariableNamesFile) {
        SaveLinesToFile(variableNamesFileName, variableNames);
        WriteLine("Wrote " + std::to_string(variableNames.size()) + " variable substitutions " +
                  variableNamesFileName + ".");
    }
}

} // namespace

int main(int argc, char** argv)
{
    try {
        Run(argc, argv);
    } catch (const std::exception& error) {
        std::fflush(stdout);
        std::fputs(error.what(), stderr);
        std::fputs(Platform::LineBreak, stderr);
        return 1;
    }
    return 0;
}
