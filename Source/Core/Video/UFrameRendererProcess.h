#pragma once

// The frame renderer (IntroforgerFrameRenderer) seen from the program that starts it: a
// process of its own that loads its own copy of a visuals testing library and draws frames
// at a chosen size off screen.
//
// Its whole interface, on its standard input and output:
//   command line:  LIBRARY SHADER_FILE WIDTH HEIGHT
//   it answers     "READY" or "ERROR <text>"          (one line each)
//   "FRAME <t>"    draws the frame for audio frame t; answers "OK" followed by
//                  WIDTH * HEIGHT * 4 bytes of RGBA, top row first, or "ERROR <text>"
//   "QUIT", or the end of its input, ends it.

#include "Platform/PlatformChildProcess.h"

#include <cstdint>
#include <memory>
#include <string>

inline constexpr const char* FRAME_RENDERER_PROGRAM_NAME = "IntroforgerFrameRenderer";

// The end of a program's error output file (its last 2000 bytes), trimmed, for a message.
std::string ErrorOutputTail(const std::string& AFileName);

class TFrameRendererProcess {
public:
    // Starts the renderer in AWorkDirectory, its error output going to AErrorFile, and
    // waits for it to be ready. Raises Exception with the renderer's reason otherwise.
    TFrameRendererProcess(const std::string& ARendererProgram, const std::string& AVisualsLibrary,
                          const std::string& AShaderFile, const std::string& AWorkDirectory, int32_t AWidth,
                          int32_t AHeight, const std::string& AErrorFile);
    ~TFrameRendererProcess();

    // Asks for a frame; the renderer draws it while the caller goes on. Every request is
    // answered by one Receive, in order.
    void Request(int32_t AAudioFrame);
    // The next requested frame into ARGBA (Width * Height * 4 bytes). Raises on failure.
    void Receive(uint8_t* ARGBA);
    // Ends the renderer.
    void Quit();

    size_t FrameBytes() const { return size_t(FWidth) * size_t(FHeight) * 4; }

private:
    [[noreturn]] void Fail(const std::string& AWhat);

    std::unique_ptr<Platform::TChildProcess> FProcess;
    std::string FErrorFile;
    int32_t FWidth;
    int32_t FHeight;
};
