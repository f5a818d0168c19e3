// The run thread with a real OpenGL library: a frame drawn by a small shader, read back
// with CmdCopyFrameToBitmap, and the frame-buffer description of CmdGetGLInfo. Needs an X
// display (DISPLAY); without one the tests skip themselves.

#include "RunThreadTestSupport.h"
#include "TestWindow.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <cstdlib>
#include <set>

using ::testing::StartsWith;

namespace {

constexpr int WIDTH = 64;
constexpr int HEIGHT = 48;

// Red in the lower half of the window, blue in the upper half; green 0.5 everywhere.
const char* const HALVES_SHADER =
    "#version 120\n"
    "uniform float time;\n"
    "void main() {\n"
    "  gl_FragColor = gl_FragCoord.y < 24.0 ? vec4(1.0, 0.5, 0.0, 1.0) : vec4(0.0, 0.5, 1.0, 1.0);\n"
    "}\n";


struct TOpenGLCase {
    const char* Name;
    bool OwnWindow; // the library's own window rather than one of the test
};

void PrintTo(const TOpenGLCase& ACase, std::ostream* AStream) { *AStream << ACase.Name; }

class TRunThreadOpenGLTest : public TRunThreadFixture, public ::testing::WithParamInterface<TOpenGLCase> {
protected:
    void SetUp() override
    {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || *display == '\0')
            GTEST_SKIP() << "DISPLAY is not set: the OpenGL test needs an X display (e.g. Xvfb :97 and DISPLAY=:97)";
        // The compiler's log must come from this compile, not from the disk cache.
        setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
        FProxy = std::make_shared<TRunThreadCommandProxy>(10000);
    }
};

// 8-bit channels of a pixel 0xAARRGGBB.
struct TRGB {
    int R, G, B;
};

TRGB Channels(uint32_t APixel)
{
    return {int((APixel >> 16) & 0xFF), int((APixel >> 8) & 0xFF), int(APixel & 0xFF)};
}

} // namespace

TEST_P(TRunThreadOpenGLTest, DrawsAFrameAndReadsItBackTopRowFirst)
{
    std::unique_ptr<TTestWindow> window;
    if (!GetParam().OwnWindow)
        window = std::make_unique<TTestWindow>(WIDTH, HEIGHT);
    InstallVisualsLibrary(REAL_VISUALS_LIBRARY);
    FFolder.Write("shader.glsl", HALVES_SHADER);
    StartThread("shader.glsl", window ? window->Handle() : 0);

    TCommandResultRec result;
    ASSERT_EQ(Send(&TRunThread::CmdDrawFrame, &result), tcqOK) << FProxy->GetCrashInfo();
    ASSERT_TRUE(result.Result) << result.Info;

    TCoreImage image;
    image.Width = WIDTH;
    image.Height = HEIGHT;
    ASSERT_EQ(Send(&TRunThread::CmdCopyFrameToBitmap, &image), tcqOK);
    ASSERT_EQ(image.Pixels.size(), size_t(WIDTH * HEIGHT));
    std::set<std::string> wrong;
    for (int y = 0; y < HEIGHT; ++y)
        for (int x = 0; x < WIDTH; ++x) {
            const TRGB pixel = Channels(image.Pixels[size_t(y) * WIDTH + x]);
            // Top rows of the image are the upper half of the window: blue.
            const TRGB expected = y < HEIGHT / 2 ? TRGB {0, 128, 255} : TRGB {255, 128, 0};
            if (pixel.R != expected.R || std::abs(pixel.G - expected.G) > 1 || pixel.B != expected.B)
                wrong.insert("row " + std::to_string(y) + ": " + std::to_string(pixel.R) + "," +
                             std::to_string(pixel.G) + "," + std::to_string(pixel.B));
        }
    EXPECT_TRUE(wrong.empty()) << wrong.size() << " wrong, first " << *wrong.begin();

    std::string info;
    ASSERT_EQ(Send(&TRunThread::CmdGetGLInfo, &info), tcqOK) << FProxy->GetCrashInfo();
    // A double-buffered window draws to GL_BACK; the attachment's encoding is linear (0x2601)
    // or sRGB (0x8C40), depending on the driver.
    EXPECT_THAT(info, StartsWith("draw buffer: 0x405\r\nframebuffer attachment color encoding 0x"));
    EXPECT_TRUE(info.ends_with("2601: ") || info.ends_with("8C40: ")) << info;
}

TEST_P(TRunThreadOpenGLTest, CompileErrorComesBackAsText)
{
    std::unique_ptr<TTestWindow> window;
    if (!GetParam().OwnWindow)
        window = std::make_unique<TTestWindow>(WIDTH, HEIGHT);
    InstallVisualsLibrary(REAL_VISUALS_LIBRARY);
    FFolder.Write("shader.glsl", "#version 120\nvoid main() {\n  gl_FragColor = nope;\n}\n");
    StartThread("shader.glsl", window ? window->Handle() : 0);

    TCommandResultRec result {true, ""};
    ASSERT_EQ(Send(&TRunThread::CmdReloadShader, &result), tcqOK) << FProxy->GetCrashInfo();
    EXPECT_FALSE(result.Result);
    EXPECT_THAT(result.Info, StartsWith("CompileShader the shader did not compile\r0:3("));
}

INSTANTIATE_TEST_SUITE_P(RunThread, TRunThreadOpenGLTest,
                         ::testing::Values(TOpenGLCase {"WindowOfTheStudio", false},
                                           TOpenGLCase {"OwnWindowOfTheLibrary", true}),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

int main(int argc, char** argv)
{
    // The visuals library opens its own display connection on the run thread.
    XInitThreads();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
