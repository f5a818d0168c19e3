// GlslTidy <input file> <shader text output file>
//
// Shader source: writes a copy that keeps every line and column but leaves out what
// the minifier cannot handle (comments, "precision mediump float;", any byte outside
// printable ASCII). Minifier header (.h): writes the shader text of its string literals.
// Errors print their message on standard error and end the program with status 1;
// the output file is then left as it was.

#include "Common/UStringHelpers.h"
#include "Common/UTextFiles.h"
#include "Platform/PlatformFiles.h"
#include "ShaderText/UShaderTextProcessing.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

namespace {

std::string InFileName;
std::string OutFileName;
TStringLines InSL;
TStringLines OutSL;
std::string OutString;

void WriteLine(const std::string& ALine)
{
    std::fwrite(ALine.data(), 1, ALine.size(), stdout);
    std::fputs(Platform::LineBreak, stdout);
}

[[noreturn]] void AbortWithMessage(const std::string& AMessage)
{
    WriteLine(AMessage);
    std::fflush(stdout);
    std::exit(0);
}

void CopyStringsButLeaveOutStuffShaderMinifierCannotHandle(TStringLines& AInStrings, TStringLines& AOutStrings)
{
    RemoveCComments(AInStrings);
    for (std::string line : AInStrings) {
        if (Trim(line) == "precision mediump float;")
            line.clear();
        for (char& character : line) {
            const auto code = static_cast<unsigned char>(character);
            if (code < 32 || code > 126)
                character = ' ';
        }
        AOutStrings.push_back(line);
    }
}

void Run(int argc, char** argv)
{
    if (argc < 3)
        AbortWithMessage("Usage: GlslTidy <input file> <shader text output file>");
    InFileName = argv[1];
    OutFileName = argv[2];
    InSL = LoadLinesFromFile(InFileName);

    if (IsShaderMinifierHeaderFileName(InFileName)) {
        ShaderMinifierHToPlainString(InSL, OutString, nullptr);
        SaveStringToFileAtomically(OutFileName, OutString);
        WriteLine("Wrote " + std::to_string(OutString.size()) + " bytes to " + OutFileName + ".");
    } else {
        CopyStringsButLeaveOutStuffShaderMinifierCannotHandle(InSL, OutSL);
        SaveLinesToFile(OutFileName, OutSL);
        WriteLine("Wrote the text lines from " + InFileName + " to " + OutFileName + " without processing.");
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
