/*
 * Drives the renderer child over its standard input and output: the constructor starts it and
 * waits for READY, Request writes one command line, and Receive reads the answer line followed by
 * the raw pixels. Trouble in any of these ends in Fail, which kills the child and throws, so the
 * object is of no use after an exception.
 */
#include "Video/UFrameRendererProcess.h"

#include "Common/UExceptions.h"
#include "Common/UStringHelpers.h"

#include <fstream>
#include <iterator>

std::string ErrorOutputTail(const std::string& AFileName)
{
    std::ifstream in(AFileName, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    constexpr size_t LIMIT = 2000;
    // A file of 2500 bytes gives "..." and its bytes 500 to 2499. A file that cannot be opened
    // reads as empty, and Fail then adds nothing to its message.
    if (text.size() > LIMIT)
        text = "..." + text.substr(text.size() - LIMIT);
    return Trim(text);
}

TFrameRendererProcess::TFrameRendererProcess(const std::string& ARendererProgram, const std::string& AVisualsLibrary,
                                             const std::string& AShaderFile, const std::string& AWorkDirectory,
                                             int32_t AWidth, int32_t AHeight, const std::string& AErrorFile)
    : FErrorFile(AErrorFile), FWidth(AWidth), FHeight(AHeight)
{
    FProcess = std::make_unique<Platform::TChildProcess>(
        ARendererProgram,
        std::vector<std::string> {AVisualsLibrary, AShaderFile, std::to_string(AWidth), std::to_string(AHeight)},
        AWorkDirectory, AErrorFile);
    std::string line;
    if (!FProcess->ReadLine(line))
        Fail("The frame renderer ended before it was ready.");
    if (line != "READY")
        Fail(line);
}

TFrameRendererProcess::~TFrameRendererProcess() = default;

void TFrameRendererProcess::Request(int32_t AAudioFrame)
{
    const std::string command = "FRAME " + std::to_string(AAudioFrame) + "\n";
    if (!FProcess->Write(command.data(), command.size()))
        Fail("The frame renderer ended unexpectedly.");
}

void TFrameRendererProcess::Receive(uint8_t* ARGBA)
{
    std::string line;
    if (!FProcess->ReadLine(line))
        Fail("The frame renderer ended unexpectedly.");
    if (line != "OK")
        Fail(line);
    // The pixels follow the OK line directly, so exactly FrameBytes must be taken here; otherwise
    // the next ReadLine would start inside the picture.
    if (!FProcess->ReadExactly(ARGBA, FrameBytes()))
        Fail("The frame renderer ended in the middle of a frame.");
}

void TFrameRendererProcess::Quit()
{
    FProcess->Write("QUIT\n", 5);
    FProcess->CloseInput();
    FProcess->Wait();
}

void TFrameRendererProcess::Fail(const std::string& AWhat)
{
    FProcess->Kill();
    std::string message = AWhat;
    // "ERROR no shader" becomes "no shader"; 6 is the length of the prefix with its space.
    if (StartsWithText(message, "ERROR "))
        message = message.substr(6);
    const std::string errors = ErrorOutputTail(FErrorFile);
    if (!errors.empty())
        message += "\n" + errors;
    throw Exception(message);
}
