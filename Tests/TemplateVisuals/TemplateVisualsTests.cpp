// The 4k intro template's debug_visuals.so, driven by the studio's run thread: frames read
// back for shaders of several GLSL versions, the time and resolution uniforms, both passes
// and the previous frame, compiler logs, the texts bitmap and the cursor in the timed texts.
// Needs an X display (DISPLAY); without one the tests skip themselves.

#include "RunThreadTestSupport.h"
#include "TestWindow.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <dlfcn.h>

#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <ostream>
#include <set>

using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

// The studio's preview window and the libraries' own windows (RESOLUTION_X x RESOLUTION_Y
// of the test builds) have this size.
constexpr int WIDTH = 64;
constexpr int HEIGHT = 48;
constexpr int32_t MUSIC_LENGTH = 44100 * 60;


struct TRGB {
    int R, G, B;
};

TRGB Channels(uint32_t APixel) { return {int((APixel >> 16) & 0xFF), int((APixel >> 8) & 0xFF), int(APixel & 0xFF)}; }

bool Near(const TRGB& A, const TRGB& B) { return std::abs(A.R - B.R) <= 1 && std::abs(A.G - B.G) <= 1 && std::abs(A.B - B.B) <= 1; }

std::string Text(const TRGB& A)
{
    return std::to_string(A.R) + "," + std::to_string(A.G) + "," + std::to_string(A.B);
}

class TTemplateVisualsTest : public TRunThreadFixture {
protected:
    void SetUp() override
    {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || *display == '\0')
            GTEST_SKIP() << "DISPLAY is not set: the template's visuals library needs an X display (e.g. Xvfb :96)";
        setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
        FProxy = std::make_shared<TRunThreadCommandProxy>(10000);
        FAudioLengthSamples = MUSIC_LENGTH;
    }

    // Starts the run thread with ALibrary and AShader, in the test's window or (AOwnWindow)
    // in the library's own.
    void Start(const char* ALibrary, const std::string& AShader, bool AOwnWindow = false)
    {
        if (!AOwnWindow)
            FWindow = std::make_unique<TTestWindow>(WIDTH, HEIGHT);
        InstallVisualsLibrary(ALibrary);
        FFolder.Write("shader.glsl", AShader);
        StartThread("shader.glsl", FWindow ? FWindow->Handle() : 0);
    }

    // Ends the run thread (if any) so that another library can be started.
    void StopThread()
    {
        if (!FThread)
            return;
        ASSERT_TRUE(TerminateAndWait());
        FThread.reset();
        FProxy = std::make_shared<TRunThreadCommandProxy>(10000);
    }

    TCommandResultRec DrawFrame()
    {
        TCommandResultRec result;
        EXPECT_EQ(Send(&TRunThread::CmdDrawFrame, &result), tcqOK) << FProxy->GetCrashInfo();
        return result;
    }

    TCoreImage Frame()
    {
        TCoreImage image;
        image.Width = WIDTH;
        image.Height = HEIGHT;
        EXPECT_EQ(Send(&TRunThread::CmdCopyFrameToBitmap, &image), tcqOK);
        return image;
    }

    // Every pixel of the frame is AExpected (give or take one step); else the first wrong one.
    std::string WrongPixels(const TRGB& AExpected)
    {
        const TCoreImage image = Frame();
        if (image.Pixels.size() != size_t(WIDTH * HEIGHT))
            return "no frame";
        for (size_t i = 0; i < image.Pixels.size(); ++i)
            if (!Near(Channels(image.Pixels[i]), AExpected))
                return "pixel " + std::to_string(i) + " is " + Text(Channels(image.Pixels[i]));
        return "";
    }

    const char* TextPtr()
    {
        const void* text = nullptr;
        EXPECT_EQ(Send(&TRunThread::CmdGetLastTextPtr, &text), tcqOK);
        return static_cast<const char*>(text);
    }

    // Lit pixels of the texts bitmap, read as the studio's text preview reads it.
    int LitTextPixels(int AWidth, int AHeight)
    {
        TCoreImage image;
        image.Width = AWidth;
        image.Height = AHeight;
        EXPECT_EQ(Send(&TRunThread::CmdCopyTextsBitmapToPaintBox, &image), tcqOK);
        int lit = 0;
        for (uint32_t pixel : image.Pixels) {
            const TRGB rgb = Channels(pixel);
            EXPECT_TRUE(rgb.R == rgb.G && rgb.G == rgb.B) << "text pixels are grey: " << Text(rgb);
            lit += rgb.R > 0;
        }
        return lit;
    }

    std::unique_ptr<TTestWindow> FWindow;
};

// ------------------------------------------------------------------------------------------

struct TColourCase {
    const char* Name;
    const char* Shader;
    bool OwnWindow;
};

void PrintTo(const TColourCase& ACase, std::ostream* AStream) { *AStream << ACase.Name; }

class TTemplateVisualsColourTest : public TTemplateVisualsTest, public ::testing::WithParamInterface<TColourCase> {};

const char* const GLSL120 = "#version 120\nvoid main() { gl_FragColor = vec4(1.0, 0.5, 0.0, 1.0); }\n";

TEST_P(TTemplateVisualsColourTest, DrawsTheShadersColourOverTheWholeWindow)
{
    Start(TEMPLATE_VISUALS_MAIN, GetParam().Shader, GetParam().OwnWindow);
    const TCommandResultRec result = DrawFrame();
    ASSERT_TRUE(result.Result) << result.Info;
    EXPECT_EQ(WrongPixels({255, 128, 0}), "");
}

INSTANTIATE_TEST_SUITE_P(
    Template, TTemplateVisualsColourTest,
    ::testing::Values(
        TColourCase {"Glsl120", GLSL120, false},
        TColourCase {"Glsl120OwnWindow", GLSL120, true},
        TColourCase {"NoVersion", "void main() { gl_FragColor = vec4(1.0, 0.5, 0.0, 1.0); }\n", false},
        TColourCase {"Glsl130", "#version 130\nout vec4 colour;\nvoid main() { colour = vec4(1.0, 0.5, 0.0, 1.0); }\n",
                     false},
        TColourCase {"Glsl330",
                     "// comment first\n#version 330 core\nout vec4 colour;\nvoid main() { colour = vec4(1.0, 0.5, 0.0, 1.0); }\n",
                     false}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

// ------------------------------------------------------------------------------------------

TEST_F(TTemplateVisualsTest, TimeInBeatsAndResolutionReachTheShader)
{
    Start(TEMPLATE_VISUALS_MAIN, "#version 120\nuniform float time;\nuniform vec2 resolution;\n"
                                 "void main() { gl_FragColor = vec4(time / 4.0, resolution / 255.0, 1.0); }\n");
    // Two beats of 22050 frames.
    ASSERT_EQ(SendValue(&TRunThread::CmdSetTime, 2 * 22050), tcqOK) << FProxy->GetCrashInfo();
    EXPECT_EQ(WrongPixels({128, WIDTH, HEIGHT}), "");
}

// The first pass gets the time in seconds (positive), the second the negative time and the
// first pass as a texture; blue accumulates over the previous frames.
TEST_F(TTemplateVisualsTest, TwoPassesAndThePreviousFrameWithMinifiedNames)
{
    Start(TEMPLATE_VISUALS_MINIFIED,
          "#version 120\nuniform float t;\nuniform vec2 r;\n"
          "uniform sampler2D first_pass_sampler;\nuniform sampler2D previous_frame_sampler;\n"
          "void main() {\n"
          "  if (t > 0.0) { gl_FragColor = vec4(t / 4.0, 0.0, 0.0, 1.0); return; }\n"
          "  vec2 uv = gl_FragCoord.xy / r;\n"
          "  gl_FragColor = vec4(texture2D(first_pass_sampler, uv).r, -t / 8.0,\n"
          "                      texture2D(previous_frame_sampler, uv).b + 0.25, 1.0);\n"
          "}\n");
    ASSERT_EQ(SendValue(&TRunThread::CmdSetTime, 2 * 44100), tcqOK) << FProxy->GetCrashInfo();
    EXPECT_EQ(WrongPixels({128, 64, 64}), "");
    const TCommandResultRec result = DrawFrame();
    ASSERT_TRUE(result.Result) << result.Info;
    EXPECT_EQ(WrongPixels({128, 64, 128}), "");
}

// ------------------------------------------------------------------------------------------

struct TBrokenShaderCase {
    const char* Name;
    const char* Shader;
    const char* InfoStart;
    const char* LogPart;
};

void PrintTo(const TBrokenShaderCase& ACase, std::ostream* AStream) { *AStream << ACase.Name; }

class TTemplateVisualsBrokenShaderTest : public TTemplateVisualsTest,
                                         public ::testing::WithParamInterface<TBrokenShaderCase> {};

TEST_P(TTemplateVisualsBrokenShaderTest, ReportsTheDriversLog)
{
    Start(TEMPLATE_VISUALS_MAIN, GetParam().Shader);
    TCommandResultRec result {true, ""};
    ASSERT_EQ(Send(&TRunThread::CmdReloadShader, &result), tcqOK) << FProxy->GetCrashInfo();
    EXPECT_FALSE(result.Result);
    EXPECT_THAT(result.Info, StartsWith(GetParam().InfoStart));
    EXPECT_THAT(result.Info, HasSubstr(GetParam().LogPart));
    // A frame without a shader fails and keeps the compiler's report.
    const TCommandResultRec frame = DrawFrame();
    EXPECT_FALSE(frame.Result);
    EXPECT_THAT(frame.Info, StartsWith(GetParam().InfoStart));
}

INSTANTIATE_TEST_SUITE_P(
    Template, TTemplateVisualsBrokenShaderTest,
    ::testing::Values(TBrokenShaderCase {"CompileError", "#version 120\nvoid main() {\n  gl_FragColor = nope;\n}\n",
                                         "CompileShader the fragment shader did not compile\r0:3(", "error: "},
                      TBrokenShaderCase {"LinkError", "#version 120\nvoid notmain() { gl_FragColor = vec4(1.0); }\n",
                                         "LinkProgram the shader program did not link\r", "lacks `main'"}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

// ------------------------------------------------------------------------------------------

// The built-in table shows a text from time 0; the shader shows the texts texture.
TEST_F(TTemplateVisualsTest, TextsBitmapIsDrawnAndReachesTheShader)
{
    Start(TEMPLATE_VISUALS_MAIN, "#version 120\nuniform vec2 resolution;\nuniform sampler2D texts_sampler;\n"
                                 "void main() { gl_FragColor = texture2D(texts_sampler, gl_FragCoord.xy / resolution); }\n");
    const TCommandResultRec result = DrawFrame();
    ASSERT_TRUE(result.Result) << result.Info;

    const void* infoAddress = nullptr;
    ASSERT_EQ(Send(&TRunThread::CmdGetTextsBitmapInfo, &infoAddress), tcqOK);
    ASSERT_NE(infoAddress, nullptr);
    TTestingLibraryBitmapInfo info;
    std::memcpy(&info, infoAddress, sizeof info);
    EXPECT_EQ(info.bmiHeader.biSize, 40u);
    EXPECT_EQ(info.bmiHeader.biWidth, 1024);
    EXPECT_EQ(info.bmiHeader.biHeight, 256);
    EXPECT_EQ(info.bmiHeader.biPlanes, 1);
    EXPECT_EQ(info.bmiHeader.biBitCount, 32);
    EXPECT_EQ(info.bmiHeader.biCompression, TESTING_LIBRARY_BI_RGB);

    EXPECT_GT(LitTextPixels(1024, 256), 2000);
    const TCoreImage frame = Frame();
    int lit = 0;
    for (uint32_t pixel : frame.Pixels)
        lit += Channels(pixel).R > 0;
    EXPECT_GT(lit, 20) << "the texts texture reaches the shader";

    // Drawn again at the same time, the block keeps its address.
    ASSERT_TRUE(DrawFrame().Result);
    const void* again = nullptr;
    ASSERT_EQ(Send(&TRunThread::CmdGetTextsBitmapInfo, &again), tcqOK);
    EXPECT_EQ(again, infoAddress);
}

// The table linked in place of the built-in one: no text before its first row, a row
// without text keeps the text before it, going back in time rewinds the cursor.
TEST_F(TTemplateVisualsTest, FollowsTheTimedTextsTable)
{
    Start(TEMPLATE_VISUALS_MINIFIED, GLSL120);
    struct TStep {
        int32_t Time;
        const char* Text; // nullptr: none
    };
    const TStep steps[] = {{500, nullptr}, {1500, "A"}, {2500, "A"}, {3500, "B\r\nsecond line"}, {1200, "A"}, {0, nullptr}};
    for (const TStep& step : steps) {
        SCOPED_TRACE(step.Time);
        ASSERT_EQ(SendValue(&TRunThread::CmdSetTime, step.Time), tcqOK) << FProxy->GetCrashInfo();
        const char* text = TextPtr();
        if (step.Text == nullptr) {
            EXPECT_EQ(text, nullptr);
            EXPECT_EQ(LitTextPixels(200, 100), 0);
        } else {
            ASSERT_NE(text, nullptr);
            EXPECT_STREQ(text, step.Text);
            EXPECT_GT(LitTextPixels(200, 100), 50);
        }
    }
}

// ------------------------------------------------------------------------------------------

// The lit part of the texts bitmap.
struct TInk {
    int Lit = 0;
    int Left = 1 << 30, Top = 1 << 30, Right = -1, Bottom = -1;
    int LongestRun = 0; // longest run of lit pixels in one row

    int Width() const { return Right - Left + 1; }
    int Height() const { return Bottom - Top + 1; }
};

std::ostream& operator<<(std::ostream& AStream, const TInk& AInk)
{
    return AStream << AInk.Lit << " lit in " << AInk.Width() << "x" << AInk.Height() << " at " << AInk.Left << ","
                   << AInk.Top << ", longest run " << AInk.LongestRun;
}

class TTemplateVisualsFontTest : public TTemplateVisualsTest {
protected:
    // The built-in table's first text ("Introforger") drawn by the variant's library.
    TInk InkOf(const std::string& AVariant)
    {
        StopThread();
        FWindow.reset();
        const std::string library = std::string(TEMPLATE_VISUALS_FOLDER) + "/TemplateVisualsFont" + AVariant + "/debug_visuals.so";
        Start(library.c_str(), GLSL120);
        EXPECT_TRUE(DrawFrame().Result);
        return Ink();
    }

    // The texts bitmap (1024 x 256) as it is now.
    TInk Ink()
    {
        TCoreImage image;
        image.Width = 1024;
        image.Height = 256;
        EXPECT_EQ(Send(&TRunThread::CmdCopyTextsBitmapToPaintBox, &image), tcqOK);
        TInk ink;
        if (image.Pixels.size() != size_t(image.Width) * size_t(image.Height)) {
            ADD_FAILURE() << "the library gave no texts bitmap";
            return ink;
        }
        for (int y = 0; y < image.Height; ++y) {
            int run = 0;
            for (int x = 0; x < image.Width; ++x) {
                if (Channels(image.Pixels[size_t(y * image.Width + x)]).R < 128) {
                    run = 0;
                    continue;
                }
                ++ink.Lit;
                ink.LongestRun = std::max(ink.LongestRun, ++run);
                ink.Left = std::min(ink.Left, x);
                ink.Right = std::max(ink.Right, x);
                ink.Top = std::min(ink.Top, y);
                ink.Bottom = std::max(ink.Bottom, y);
            }
        }
        return ink;
    }
};

// Each font setting of the configuration changes the drawn text the way its name says.
TEST_F(TTemplateVisualsFontTest, FontSettingsShapeTheText)
{
    const TInk plain = InkOf("Plain");
    SCOPED_TRACE(::testing::Message() << "plain: " << plain);
    ASSERT_GT(plain.Width(), 3 * plain.Height());

    const TInk bold = InkOf("Bold");
    EXPECT_GT(bold.Lit, plain.Lit * 115 / 100) << bold;

    // Underline and strike-out: bars as long as the text.
    const TInk lines = InkOf("Lines");
    EXPECT_GE(lines.LongestRun, plain.Width() * 9 / 10) << lines;
    EXPECT_LT(plain.LongestRun, plain.Width() / 4);

    // Eleven characters, 12 pixels more after each.
    const TInk spaced = InkOf("Spaced");
    EXPECT_GT(spaced.Width(), plain.Width() + 100) << spaced;
    EXPECT_EQ(spaced.Height(), plain.Height()) << spaced;

    // Characters 96 pixels wide for a 64 pixel em.
    const TInk wide = InkOf("Wide");
    EXPECT_GT(wide.Width(), plain.Width() * 13 / 10) << wide;
    EXPECT_NEAR(wide.Height(), plain.Height(), plain.Height() / 10) << wide;

    // Escapement 90 degrees: the line runs upwards.
    const TInk escapement = InkOf("Escapement");
    EXPECT_GT(escapement.Height(), 2 * escapement.Width()) << escapement;

    // Orientation 90 degrees: each character lies on its side, the line stays level.
    const TInk orientation = InkOf("Orientation");
    EXPECT_GT(orientation.Width(), orientation.Height()) << orientation;
    EXPECT_LT(orientation.Height(), plain.Height()) << orientation;
    EXPECT_NEAR(orientation.Lit, plain.Lit, plain.Lit / 10) << orientation;
}

// Texts written as numbers: UTF-16 code units in wide mode; in byte mode what a narrow
// string holds, one Latin-1 byte per number.
TEST_F(TTemplateVisualsFontTest, TextsAsNumbersFollowTheWideCharMode)
{
    struct TCase {
        const char* Library;
        const char* Text;
    };
    const TCase cases[] = {{TEMPLATE_VISUALS_WIDE_TEXTS, "caf\xC3\xA4\r\n\xE2\x82\xAC"},
                           {TEMPLATE_VISUALS_BYTE_TEXTS, "caf\xC3\xA4\r\n\xC2\xAC"}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Library);
        StopThread();
        FWindow.reset();
        Start(c.Library, GLSL120);
        ASSERT_EQ(SendValue(&TRunThread::CmdSetTime, 150), tcqOK) << FProxy->GetCrashInfo();
        ASSERT_NE(TextPtr(), nullptr);
        EXPECT_STREQ(TextPtr(), "plain");
        ASSERT_EQ(SendValue(&TRunThread::CmdSetTime, 250), tcqOK) << FProxy->GetCrashInfo();
        ASSERT_NE(TextPtr(), nullptr);
        EXPECT_STREQ(TextPtr(), c.Text);
        EXPECT_GT(LitTextPixels(1024, 256), 500) << "two lines drawn";
    }

    // A carriage return alone (a typed backslash-n) breaks the line too.
    ASSERT_EQ(SendValue(&TRunThread::CmdSetTime, 350), tcqOK) << FProxy->GetCrashInfo();
    const TInk oneLine = Ink();
    ASSERT_EQ(SendValue(&TRunThread::CmdSetTime, 450), tcqOK) << FProxy->GetCrashInfo();
    ASSERT_NE(TextPtr(), nullptr);
    EXPECT_STREQ(TextPtr(), "A\rB");
    const TInk twoLines = Ink();
    EXPECT_GT(twoLines.Height(), oneLine.Height() * 3 / 2) << oneLine << " / " << twoLines;
    EXPECT_LT(twoLines.Width(), oneLine.Width() * 3 / 2) << oneLine << " / " << twoLines;
}

// ------------------------------------------------------------------------------------------

TEST(TemplateVisualsLibrary, ExportsTheContractOnly)
{
    void* library = dlopen(TEMPLATE_VISUALS_MAIN, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    for (const char* name : {"CreateWindow", "SetUpGLContext", "CompileShader", "DrawFrame", "GetTextsBitmapInfo",
                             "UpdateTimingsCursor", "ResetTimingsCursorToStart"})
        EXPECT_NE(dlsym(library, name), nullptr) << name;
    for (const char* name : {"VisualsFail", "VisualsUnquotedName", "VisualsTextsTexture", "visuals_timed_texts"})
        EXPECT_EQ(dlsym(library, name), nullptr) << name;
    dlclose(library);
}

} // namespace

int main(int argc, char** argv)
{
    // The visuals library opens its own display connection on the run thread.
    XInitThreads();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
