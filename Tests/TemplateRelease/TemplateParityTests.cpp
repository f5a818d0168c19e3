// What you preview is what you release: for several configurations of a project made from
// the 4k_intro template, the release (built with the test-only capture settings, so that it
// draws two frames at a given time, writes the last one and exits) and the preview library
// debug_visuals.so of the same configuration (driven through its exports, two frames at the
// same time) give the same picture within a small colour tolerance.
// Needs an X display (DISPLAY); without one the tests skip.

#include "Common/UTextFiles.h"
#include "ShaderText/UShaderTextProcessing.h"
#include "Support/TestSupport.h"

#include "Runtime/TestingLibraryContract.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <X11/Xlib.h>
#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace fs = std::filesystem;
using testing::HasSubstr;

namespace {

constexpr int WIDTH = 160;
constexpr int HEIGHT = 90;
constexpr int DRAWS = 2;
constexpr int TOLERANCE = 3; // per colour channel, of 255

struct TPicture {
    int Width = 0;
    int Height = 0;
    std::vector<uint8_t> Rgb; // top row first
};

// A binary PPM as the capturing release writes it.
TPicture ReadPpm(const std::string& APath)
{
    std::ifstream file(APath, std::ios::binary);
    std::string magic;
    int maximum = 0;
    TPicture picture;
    file >> magic >> picture.Width >> picture.Height >> maximum;
    file.get();
    if (magic != "P6" || maximum != 255)
        return {};
    picture.Rgb.resize(size_t(picture.Width) * size_t(picture.Height) * 3);
    file.read(reinterpret_cast<char*>(picture.Rgb.data()), std::streamsize(picture.Rgb.size()));
    return file ? picture : TPicture {};
}

// The preview library's frame: the exports called in the order the studio's run thread
// calls them, DRAWS frames at ATime, the last one read back as the studio reads frames
// (from the back buffer, which Mesa keeps after the swap).
TPicture PreviewFrame(const std::string& ALibrary, const std::string& AShaderText, int32_t ATime, std::string& AError)
{
    void* library = dlopen(ALibrary.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        AError = dlerror();
        return {};
    }
    auto symbol = [&](const char* AName) { return dlsym(library, AName); };
    auto createWindow = reinterpret_cast<TCreateWindowFunc>(symbol("CreateWindow"));
    auto setUpContext = reinterpret_cast<TSetupGLContextFunc>(symbol("SetUpGLContext"));
    auto setShader = reinterpret_cast<TSetShaderSourcePtrFunc>(symbol("SetShaderSourcePtr"));
    auto compile = reinterpret_cast<TCompileShaderFunc>(symbol("CompileShader"));
    auto shaderLog = reinterpret_cast<TGetShaderInfoLogFunc>(symbol("GetShaderInfoLog"));
    auto initTexts = reinterpret_cast<TInitTextDrawingStuffFunc>(symbol("InitTextDrawingStuff"));
    auto resetCursor = reinterpret_cast<TResetTimingsCursorToStartFunc>(symbol("ResetTimingsCursorToStart"));
    auto updateCursor = reinterpret_cast<TUpdateTimingsCursorFunc>(symbol("UpdateTimingsCursor"));
    auto drawTexts = reinterpret_cast<TDrawTextBitmapFunc>(symbol("DrawTextBitmap"));
    auto drawFrame = reinterpret_cast<TDrawFrameFunc>(symbol("DrawFrame"));
    auto freeTexts = reinterpret_cast<TFreeTextDrawingStuffFunc>(symbol("FreeTextDrawingStuff"));
    auto freeContext = reinterpret_cast<TFreeGLContextFunc>(symbol("FreeGLContext"));

    TPicture picture;
    if (!createWindow() || !setUpContext()) {
        AError = "no window or context";
    } else if (setShader(AShaderText.c_str()), !compile()) {
        AError = std::string("the shader did not compile: ") + shaderLog();
    } else {
        initTexts();
        resetCursor();
        for (int i = 0; i < DRAWS; ++i) {
            updateCursor(ATime);
            drawTexts();
            if (!drawFrame(ATime))
                AError = "DrawFrame failed";
        }
        picture.Width = WIDTH;
        picture.Height = HEIGHT;
        picture.Rgb.resize(size_t(WIDTH) * HEIGHT * 3);
        std::vector<uint8_t> bottomUp(picture.Rgb.size());
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, WIDTH, HEIGHT, GL_RGB, GL_UNSIGNED_BYTE, bottomUp.data());
        for (int row = 0; row < HEIGHT; ++row)
            std::copy_n(bottomUp.begin() + ptrdiff_t(row) * WIDTH * 3, WIDTH * 3,
                        picture.Rgb.begin() + ptrdiff_t(HEIGHT - 1 - row) * WIDTH * 3);
        freeTexts();
        freeContext();
    }
    dlclose(library);
    return picture;
}

// "" when every channel of every pixel is within TOLERANCE; else the first difference.
std::string Differences(const TPicture& ARelease, const TPicture& APreview)
{
    if (ARelease.Width != APreview.Width || ARelease.Height != APreview.Height)
        return "sizes differ: " + std::to_string(ARelease.Width) + "x" + std::to_string(ARelease.Height) + " and " +
               std::to_string(APreview.Width) + "x" + std::to_string(APreview.Height);
    int wrong = 0;
    std::string first;
    for (size_t i = 0; i < ARelease.Rgb.size(); ++i)
        if (std::abs(int(ARelease.Rgb[i]) - int(APreview.Rgb[i])) > TOLERANCE) {
            if (wrong++ == 0)
                first = "pixel " + std::to_string(i / 3 % size_t(ARelease.Width)) + "," +
                        std::to_string(i / 3 / size_t(ARelease.Width)) + " channel " + std::to_string(i % 3) +
                        ": release " + std::to_string(ARelease.Rgb[i]) + ", preview " +
                        std::to_string(APreview.Rgb[i]);
        }
    return wrong == 0 ? "" : std::to_string(wrong) + " channels differ, first " + first;
}

// Distinct colours, to see that a picture shows something.
size_t ColourCount(const TPicture& APicture)
{
    std::set<uint32_t> colours;
    for (size_t i = 0; i + 2 < APicture.Rgb.size(); i += 3)
        colours.insert(uint32_t(APicture.Rgb[i]) << 16 | uint32_t(APicture.Rgb[i + 1]) << 8 | APicture.Rgb[i + 2]);
    return colours.size();
}

// Two passes: the first draws a gradient with positive time, the second turns the first
// pass's picture around and shows the sign and size of its own time.
const char* const TWO_PASS_SHADER = R"(#version 130
uniform float time;
uniform vec2 resolution;
uniform sampler2D first_pass_sampler;
out vec4 colour;
void main() {
    vec2 uv = gl_FragCoord.xy / resolution;
    if (time > 0.0)
        colour = vec4(uv, fract(time * 0.37), 1.0);
    else
        colour = vec4(texture(first_pass_sampler, uv.yx).rgb * vec3(0.5, 1.0, 0.8) + vec3(fract(-time * 0.11) * 0.3), 1.0);
}
)";

// Feedback: the previous frame, also from a smaller mipmap level, under a new picture with
// a pixel checkerboard (whose smaller levels are grey, so that mipmaps show).
const char* const PREVIOUS_FRAME_SHADER = R"(#version 130
uniform float time;
uniform vec2 resolution;
uniform sampler2D previous_frame_sampler;
out vec4 colour;
void main() {
    vec2 uv = gl_FragCoord.xy / resolution;
    float checker = mod(floor(gl_FragCoord.x) + floor(gl_FragCoord.y), 2.0);
    vec3 before = texture(previous_frame_sampler, uv * 0.9 + 0.05).rgb * 0.3 +
                  textureLod(previous_frame_sampler, uv, 2.0).rgb * 0.4;
    colour = vec4(before + 0.3 * vec3(uv.x, checker, fract(time * 0.25)), 1.0);
}
)";

struct TParityCase {
    const char* Name;
    std::vector<std::string> Settings; // for the active configuration
    const char* Shader;                // nullptr: the template's own shader
    double Seconds;
    bool Minified;                     // the child configuration, shader minified from the root's
};

void PrintTo(const TParityCase& ACase, std::ostream* AStream) { *AStream << ACase.Name; }

class TemplateParityFixture : public testing::Test {
protected:
    TTempFolder Folder;
    std::string Project;

    void SetUp() override
    {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || *display == '\0')
            GTEST_SKIP() << "DISPLAY is not set: the release and the preview need an X display (e.g. Xvfb :96)";
        setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
        setenv("INTROFORGER_AUDIO_DEVICE", "none", 1);
        Project = Folder / "p";
        fs::copy(ProgramPath("Templates/4k_intro"), Project, fs::copy_options::recursive);
        Folder.Write("p/MyProject.introforger",
                     "AUTOREBUILD_DLLS=0\nPROJECT_INFO_FILE=info.txt\nACTIVE_CONFIG=Main.config\n");
    }

    TProgramRun Cli(const std::vector<std::string>& AArguments)
    {
        return RunProgram(ProgramPath("IntroforgerCli"), AArguments, Folder.Path());
    }

    void Configure(const std::vector<std::string>& ASettings)
    {
        std::vector<std::string> arguments = {"config", "p"};
        arguments.insert(arguments.end(), ASettings.begin(), ASettings.end());
        const TProgramRun run = Cli(arguments);
        ASSERT_EQ(run.ExitCode, 0) << run.Output;
    }

    std::string ActiveValue(const std::string& AName)
    {
        const TProgramRun run = Cli({"config", "p", AName});
        const size_t equals = run.Output.find('=');
        const size_t tab = run.Output.find('\t');
        return equals == std::string::npos ? "" : run.Output.substr(equals + 1, tab - equals - 1);
    }
};

class TemplateParityTest : public TemplateParityFixture, public testing::WithParamInterface<TParityCase> {};

// RESOLUTION_X/Y left empty: the preview library still builds, and the release takes the
// screen's size.
TEST_F(TemplateParityFixture, EmptyResolutionTakesTheScreensSize)
{
    Configure({"RESOLUTION_X=", "RESOLUTION_Y=", "RELEASE_CAPTURE_FRAME=44100", "RELEASE_CAPTURE_DRAWS=1"});
    TProgramRun run = Cli({"dlls", "p"});
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    run = Cli({"exe", "p"});
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    // The connection stays open while the intro runs: a virtual X server resets when its
    // last client leaves and refuses connections for a moment.
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const int screenWidth = DisplayWidth(display, DefaultScreen(display));
    const int screenHeight = DisplayHeight(display, DefaultScreen(display));
    run = RunProgram(Project + "/intro", {}, Project);
    XCloseDisplay(display);
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    const TPicture released = ReadPpm(Project + "/__release_frame.ppm");
    EXPECT_EQ(released.Width, screenWidth);
    EXPECT_EQ(released.Height, screenHeight);
    EXPECT_GT(ColourCount(released), 8u);
}

TEST_P(TemplateParityTest, ReleaseFrameEqualsThePreviewLibrarysFrame)
{
    const TParityCase& c = GetParam();
    if (c.Minified) {
        Folder.Write("p/MyProject.introforger",
                     "AUTOREBUILD_DLLS=0\nPROJECT_INFO_FILE=info.txt\nACTIVE_CONFIG=Minified.config\n");
        const TProgramRun run = Cli({"minify", "p", "--yes"});
        ASSERT_EQ(run.ExitCode, 0) << run.Output;
    }
    if (c.Shader != nullptr)
        Folder.Write("p/shader.glsl", c.Shader);
    const int32_t frame = int32_t(c.Seconds * 44100);
    std::vector<std::string> settings = {"RESOLUTION_X=" + std::to_string(WIDTH),
                                         "RESOLUTION_Y=" + std::to_string(HEIGHT),
                                         "RELEASE_CAPTURE_FRAME=" + std::to_string(frame),
                                         "RELEASE_CAPTURE_DRAWS=" + std::to_string(DRAWS)};
    settings.insert(settings.end(), c.Settings.begin(), c.Settings.end());
    Configure(settings);

    TProgramRun run = Cli({"dlls", "p"});
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    run = Cli({"exe", "p"});
    ASSERT_EQ(run.ExitCode, 0) << run.Output;

    const std::string release = ActiveValue("OUTPUT_EXE_NAME");
    run = RunProgram(Project + "/" + release, {}, Project);
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    const TPicture released = ReadPpm(Project + "/__release_frame.ppm");
    ASSERT_EQ(released.Width, WIDTH) << "no frame from the release";

    std::string shaderText = Folder.Read("p/" + ActiveValue("SHADER_FILE"));
    if (c.Minified) {
        TStringLines header = SplitTextIntoLines(shaderText);
        std::string plain;
        ShaderMinifierHToPlainString(header, plain, nullptr);
        shaderText = plain;
    }
    std::string error;
    const TPicture previewed = PreviewFrame(Project + "/debug_visuals.so", shaderText, frame, error);
    ASSERT_EQ(error, "");
    EXPECT_EQ(Differences(released, previewed), "");
    EXPECT_GT(ColourCount(previewed), 8u) << "the picture shows next to nothing";
}

INSTANTIATE_TEST_SUITE_P(
    Configurations, TemplateParityTest,
    testing::Values(TParityCase {"Plain", {}, nullptr, 6.5, false},
                    TParityCase {"TwoPassWithNegativeTime",
                                 {"TWO_PASS_RENDERING=1", "SECOND_PASS_NEGATIVE_TIME=1"}, TWO_PASS_SHADER, 3.3, false},
                    TParityCase {"TwoPassWithTimeZero", {"TWO_PASS_RENDERING=1"}, TWO_PASS_SHADER, 3.3, false},
                    TParityCase {"PreviousFrameToTextureWithMipmaps",
                                 {"FRAME_TO_TEXTURE=1", "USE_MIPMAP=1"}, PREVIOUS_FRAME_SHADER, 7.7, false},
                    TParityCase {"TextsUniformOff", {"USE_TEXTS_UNIFORM=0"}, nullptr, 5.0, false},
                    TParityCase {"TimeUniformOffAndSeconds", {"USE_TIME_UNIFORM=0", "TIME_DIVIDER="}, nullptr, 9.1,
                                 false},
                    TParityCase {"ItalicUnderlinedTexts",
                                 {"TEXT_FONT_ITALIC=1", "TEXT_FONT_UNDERLINE=1", "TEXT_FONT_NAME=DejaVu Serif"},
                                 nullptr, 2.0, false},
                    TParityCase {"TurnedTexts", {"TEXT_FONT_ESCAPEMENT=150", "TEXT_FONT_ORIENTATION=150"}, nullptr, 2.0,
                                 false},
                    // Two lines, struck out, spaced and narrowed, on a bitmap whose rows are
                    // no multiple of 4 bytes, in the compressed release.
                    TParityCase {"StruckOutSpacedTextsOnAnOddBitmapCompressed",
                                 {"TEXT_BITMAP_RESOLUTION_X=1001", "TEXT_BITMAP_RESOLUTION_Y=203",
                                  "TEXT_FONT_STRIKEOUT=1", "TEXT_CHARACTER_EXTRA_SPACING=3", "TEXT_FONT_WIDTH=40",
                                  "TEXT_FONT_SIZE=-50", "EXE_LINKER_PROGRAM=Crinkler",
                                  "OUTPUT_EXE_NAME=intro_compressed", "CRINKLER_ORDERTRIES=1", "RELEASE_PACKER=lzma"},
                                 nullptr, 12.5, false},
                    TParityCase {"MinifiedChild", {"CRINKLER_ORDERTRIES=1"}, nullptr, 5.0, true},
                    // The compressed release unpacked in memory by IntroPack's unpacker.
                    TParityCase {"MinifiedChildPackedWithIntroPack",
                                 {"CRINKLER_ORDERTRIES=1", "RELEASE_PACKER=IntroPack"}, nullptr, 5.0, true},
                    TParityCase {"PreviousFrameToTexturePackedWithIntroPack",
                                 {"FRAME_TO_TEXTURE=1", "USE_MIPMAP=1", "EXE_LINKER_PROGRAM=Crinkler",
                                  "OUTPUT_EXE_NAME=intro_compressed", "CRINKLER_ORDERTRIES=1",
                                  "RELEASE_PACKER=IntroPack"},
                                 PREVIOUS_FRAME_SHADER, 7.7, false}),
    [](const testing::TestParamInfo<TParityCase>& AInfo) { return std::string(AInfo.param.Name); });

} // namespace
