// IntroforgerFrameRenderer: draws frames of a visuals testing library at any size into an
// OpenGL framebuffer object and hands them over as raw RGBA. Started by the video export
// (see Video/UFrameRendererProcess.h for its interface); a process of its own, so that the
// export shares nothing with the studio's preview and a crash of the library ends only it.

#include "Common/UExceptions.h"
#include "Common/UStringHelpers.h"
#include "Common/UTextFiles.h"
#include "HiddenWindow.h"
#include "Platform/PlatformWindowSystem.h"
#include "Platform/PlatformGL.h"
#include "Runtime/UVisualsDLL.h"
#include "ShaderText/UShaderTextProcessing.h"

#include <cstdio>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The values OpenGL gives these names. They share one integer type, so the compiler does not
// notice a mix-up.
constexpr Platform::TGLenum GL_FRAMEBUFFER = 0x8D40;
constexpr Platform::TGLenum GL_READ_FRAMEBUFFER = 0x8CA8;
constexpr Platform::TGLenum GL_RENDERBUFFER = 0x8D41;
constexpr Platform::TGLenum GL_RGBA8 = 0x8058;
constexpr Platform::TGLenum GL_COLOR_ATTACHMENT0 = 0x8CE0;
constexpr Platform::TGLenum GL_FRAMEBUFFER_COMPLETE = 0x8CD5;
constexpr Platform::TGLenum GL_MAX_RENDERBUFFER_SIZE = 0x84E8;
constexpr Platform::TGLenum GL_RGBA = 0x1908;
constexpr Platform::TGLenum GL_UNSIGNED_BYTE = 0x1401;
constexpr Platform::TGLenum GL_PACK_ALIGNMENT = 0x0D05;

using TglGenFunc = void (*)(Platform::TGLsizei, Platform::TGLuint*);
using TglBindRenderbufferFunc = void (*)(Platform::TGLenum, Platform::TGLuint);
using TglRenderbufferStorageFunc = void (*)(Platform::TGLenum, Platform::TGLenum, Platform::TGLsizei,
                                            Platform::TGLsizei);
using TglFramebufferRenderbufferFunc = void (*)(Platform::TGLenum, Platform::TGLenum, Platform::TGLenum,
                                                Platform::TGLuint);
using TglCheckFramebufferStatusFunc = Platform::TGLenum (*)(Platform::TGLenum);
using TglPixelStoreiFunc = void (*)(Platform::TGLenum, Platform::TGLint);

// Asks the two platform lookups in turn and throws when both return null, so the result can be
// called at once. The cast is unchecked: TFunc must match the real signature of AName.
template <typename TFunc>
TFunc GLFunction(const char* AName)
{
    void* address = Platform::GetGLFunction(AName);
    if (address == nullptr)
        address = Platform::GetGLExtensionFunction(AName);
    if (address == nullptr)
        throw Exception(std::string("The OpenGL function ") + AName + " is not available.");
    return reinterpret_cast<TFunc>(address);
}

// The shader as the preview compiles it: a minifier header becomes plain text.
std::vector<char> LoadShader(const std::string& AFileName)
{
    std::string text;
    if (IsShaderMinifierHeaderFileName(AFileName)) {
        TStringLines lines = LoadLinesFromFile(AFileName);
        // Passes null for the variable names: drawing needs the text alone.
        ShaderMinifierHToPlainString(lines, text, nullptr);
    } else {
        text = LoadFileToString(AFileName);
    }
    // As the preview does: bytes the shader compiler may choke on become blanks.
    for (char& c : text)
        if (static_cast<unsigned char>(c) >= 128)
            c = ' ';
    std::vector<char> result(text.begin(), text.end());
    // The library receives a bare pointer without a length, so the text has to end in a zero byte.
    result.push_back('\0');
    return result;
}

// Joins AWhat, the failed operation with its details, and the shader log with blanks, leaving out
// what is empty. A shader log usually has several lines; sent as they are, its second line would
// be taken for another answer.
std::string FailureText(TVisualsDLL& AVisuals, const std::string& AWhat)
{
    // Trim removes the blank between the two texts when both are empty, so the test below sees an
    // empty string.
    std::string text = Trim(LibraryText(AVisuals.FGetLastFailedOperation()) + " " +
                            LibraryText(AVisuals.FGetLastFailedOperationInfo()));
    const std::string log = Trim(LibraryText(AVisuals.FGetShaderInfoLog()));
    std::string result = AWhat;
    if (!text.empty())
        result += " " + text;
    if (!log.empty())
        result += " " + log;
    // One line on the answer channel.
    for (char& c : result)
        if (c == '\n' || c == '\r')
            c = ' ';
    return result;
}

// Holds the library, the shader text and a framebuffer of one fixed size. The constructor either
// makes everything ready or throws; Draw can then be called repeatedly. Use it from one thread,
// since an OpenGL context is current for a single thread.
class TRenderer {
public:
    // The steps depend on each other: the window comes before the context, the context before the
    // shader and the framebuffer, and the source pointer before compiling.
    TRenderer(const std::string& ALibrary, const std::string& AShaderFile, int32_t AWidth, int32_t AHeight)
        : FVisuals(ALibrary), FWidth(AWidth), FHeight(AHeight)
    {
        FVisuals.Load();
        // This export may be missing from a library that loads. Testing here gives a clear message
        // instead of a call through null in Draw.
        if (FVisuals.FDrawFrameToFramebuffer == nullptr)
            throw Exception("The visuals library " + ALibrary +
                            " cannot draw video frames: it has no export \"DrawFrameToFramebuffer\". Libraries built "
                            "from the current 4k_intro template have it; add it to the project's visuals library "
                            "(see TestingLibraryContract.h) to export video.");
        FVisuals.FSetWindowHandle(CreateHiddenWindow());
        if (FVisuals.FSetupGLContext() == 0)
            throw Exception(FailureText(FVisuals, "Could not create GL context for visuals."));
        FVisuals.FInitTextDrawingStuff();
        // Kept in a member so that the pointer handed over below stays valid for the renderer's
        // life, whether or not the library copies the text.
        FShader = LoadShader(AShaderFile);
        FVisuals.FFreeShaderStuff();
        FVisuals.FSetShaderSourcePtr(FShader.data());
        if (FVisuals.FCompileShader() == 0)
            throw Exception(FailureText(FVisuals, "The shader does not compile."));
        MakeFramebuffer();
    }

    // The context goes last, because what the two calls before it free belongs to it. FVisuals is
    // destroyed after this body, so its function pointers still work here.
    ~TRenderer()
    {
        if (!FVisuals.GetLoaded())
            return;
        FVisuals.FFreeTextDrawingStuff();
        FVisuals.FFreeShaderStuff();
        FVisuals.FFreeGLContext();
    }

    // The frame for ATime, RGBA, top row first.
    void Draw(int32_t ATime, std::vector<uint8_t>& APixels)
    {
        // Going back needs a fresh start of the cursor: after 500, a request for 200 resets it and
        // then updates it to 200. An equal or later time goes on from where it stands.
        if (ATime < FLastTime)
            FVisuals.FResetTimingsCursorToStart();
        FVisuals.FUpdateTimingsCursor(ATime);
        FLastTime = ATime;
        FVisuals.FDrawTextBitmap();
        if (FVisuals.FDrawFrameToFramebuffer(ATime, FFramebuffer, FWidth, FHeight) == 0)
            throw Exception(FailureText(FVisuals, "The frame at audio frame " + std::to_string(ATime) + " failed:"));
        // The library may leave another framebuffer bound after drawing, and glReadPixels reads
        // from whichever is bound for reading.
        FBindFramebuffer(GL_READ_FRAMEBUFFER, FFramebuffer);
        // Packs rows without padding, whatever the library set before. With an alignment of 8, a 3
        // pixel row of 12 bytes would take 16 and overrun the buffer.
        FPixelStorei(GL_PACK_ALIGNMENT, 1);
        // Widened to size_t before multiplying, so that the byte counts of large frames do not
        // overflow 32 bits.
        const size_t rowBytes = size_t(FWidth) * 4;
        FBottomUp.resize(rowBytes * size_t(FHeight));
        FReadPixels(0, 0, FWidth, FHeight, GL_RGBA, GL_UNSIGNED_BYTE, FBottomUp.data());
        APixels.resize(FBottomUp.size());
        // OpenGL delivers the bottom row first. For a height of 3, the rows 0, 1 and 2 are copied
        // from 2, 1 and 0.
        for (int32_t y = 0; y < FHeight; ++y)
            std::memcpy(&APixels[size_t(y) * rowBytes], &FBottomUp[size_t(FHeight - 1 - y) * rowBytes], rowBytes);
    }

private:
    // Needs the current context. Looks up the functions that Draw uses later, then attaches a
    // renderbuffer of the frame's size as the colour target, without depth or stencil.
    void MakeFramebuffer()
    {
        FBindFramebuffer = GLFunction<Platform::TglBindFramebufferFunc>("glBindFramebuffer");
        FReadPixels = GLFunction<Platform::TglReadPixelsFunc>("glReadPixels");
        FPixelStorei = GLFunction<TglPixelStoreiFunc>("glPixelStorei");
        auto getIntegerv = GLFunction<Platform::TglGetIntegervFunc>("glGetIntegerv");
        // Stays 0 when the query fails; each size is then refused, since width and height are at
        // least 1.
        Platform::TGLint largest = 0;
        getIntegerv(GL_MAX_RENDERBUFFER_SIZE, &largest);
        if (FWidth > largest || FHeight > largest)
            throw Exception("The OpenGL driver draws at most " + std::to_string(largest) + " x " +
                            std::to_string(largest) + " pixels off screen.");
        // The id is not kept: the attachment keeps the renderbuffer in use, and both go with the
        // context.
        Platform::TGLuint renderbuffer = 0;
        GLFunction<TglGenFunc>("glGenRenderbuffers")(1, &renderbuffer);
        GLFunction<TglBindRenderbufferFunc>("glBindRenderbuffer")(GL_RENDERBUFFER, renderbuffer);
        GLFunction<TglRenderbufferStorageFunc>("glRenderbufferStorage")(GL_RENDERBUFFER, GL_RGBA8, FWidth, FHeight);
        GLFunction<TglGenFunc>("glGenFramebuffers")(1, &FFramebuffer);
        FBindFramebuffer(GL_FRAMEBUFFER, FFramebuffer);
        GLFunction<TglFramebufferRenderbufferFunc>("glFramebufferRenderbuffer")(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                                                               GL_RENDERBUFFER, renderbuffer);
        // The calls above report no failure by themselves; this status tells whether the driver
        // can draw into the combination.
        if (GLFunction<TglCheckFramebufferStatusFunc>("glCheckFramebufferStatus")(GL_FRAMEBUFFER) !=
            GL_FRAMEBUFFER_COMPLETE)
            throw Exception("The OpenGL driver cannot draw " + std::to_string(FWidth) + " x " + std::to_string(FHeight) +
                            " pixels off screen.");
    }

    TVisualsDLL FVisuals;
    int32_t FWidth;
    int32_t FHeight;
    std::vector<char> FShader;
    Platform::TGLuint FFramebuffer = 0;
    // Below each time that main accepts, so the first frame does not reset the cursor.
    int32_t FLastTime = -1;
    // The frame as read, bottom row first; a member so that its memory is reused from frame to
    // frame.
    std::vector<uint8_t> FBottomUp;
    Platform::TglBindFramebufferFunc FBindFramebuffer = nullptr;
    Platform::TglReadPixelsFunc FReadPixels = nullptr;
    TglPixelStoreiFunc FPixelStorei = nullptr;
};

// A pipe may take a part at a time: if write accepts 600 of 1000 bytes, the loop goes on with the
// remaining 400. A call interrupted by a signal is repeated; any other failure gives false,
// possibly after some bytes have gone out.
bool WriteAll(int AFd, const void* AData, size_t ASize)
{
    const char* data = static_cast<const char*>(AData);
    while (ASize > 0) {
        const ssize_t written = write(AFd, data, ASize);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        ASize -= static_cast<size_t>(written);
    }
    return true;
}

// Writes straight to the descriptor without a stdio buffer, so the line goes out before the pixels
// written after it and needs no flush.
bool Answer(int AFd, const std::string& ALine)
{
    const std::string line = ALine + "\n";
    return WriteAll(AFd, line.data(), line.size());
}

// Refuses 0 and negative numbers, on which the buffer sizes and row arithmetic in Draw rely.
bool ParseSize(const char* AText, int32_t& AValue)
{
    return TryStrToInt(AText, AValue) && AValue > 0;
}

} // namespace

// Returns 0 after QUIT or at the end of the input, 1 when loading, drawing or writing fails, and 2
// for wrong arguments or an unknown command. The first error ends the process; no command is read
// after it.
int main(int argc, char** argv)
{
    Platform::PrepareWindowSystemForThreads();
    if (argc != 5) {
        std::fputs("Usage: IntroforgerFrameRenderer LIBRARY SHADER_FILE WIDTH HEIGHT\n"
                   "Then \"FRAME <audio frame>\" lines on standard input; each is answered by \"OK\" and the frame "
                   "as raw RGBA, top row first, or by \"ERROR <text>\".\n",
                   stderr);
        return 2;
    }
    // The answers get a descriptor of their own; whatever the library prints goes to the
    // error output instead of into the frames.
    const int answers = dup(STDOUT_FILENO);
    // Has to follow the dup: from here on the original output can be reached through answers
    // alone.
    dup2(STDERR_FILENO, STDOUT_FILENO);

    int32_t width = 0;
    int32_t height = 0;
    if (!ParseSize(argv[3], width) || !ParseSize(argv[4], height)) {
        Answer(answers, std::string("ERROR The size must be two whole numbers above 0, not ") + argv[3] + " x " +
                            argv[4] + ".");
        return 2;
    }
    std::unique_ptr<TRenderer> renderer;
    try {
        renderer = std::make_unique<TRenderer>(argv[1], argv[2], width, height);
    } catch (const std::exception& error) {
        Answer(answers, std::string("ERROR ") + error.what());
        return 1;
    }
    // Tells the starter that commands may follow; until then it gets either this line or one ERROR
    // line.
    if (!Answer(answers, "READY"))
        return 1;

    std::vector<uint8_t> pixels;
    std::string line;
    // Also ends when the input closes, so the process does not outlive a starter that has gone
    // away.
    while (std::getline(std::cin, line)) {
        if (line == "QUIT")
            break;
        int32_t time = 0;
        // "FRAME 1470" gives 1470, read from the seventh character on. "FRAME" without a number,
        // "FRAME -1" and an empty line are refused.
        if (!StartsWithText(line, "FRAME ") || !TryStrToInt(line.substr(6), time) || time < 0) {
            Answer(answers, "ERROR Not a command: " + line);
            return 2;
        }
        try {
            renderer->Draw(time, pixels);
        } catch (const std::exception& error) {
            Answer(answers, std::string("ERROR ") + error.what());
            return 1;
        }
        // The pixels are complete before OK goes out, so no ERROR line can land inside a frame.
        // The answer carries no length: the reader expects width x height x 4 bytes, 1228800 for
        // 640 x 480.
        if (!Answer(answers, "OK") || !WriteAll(answers, pixels.data(), pixels.size()))
            return 1;
    }
    return 0;
}
