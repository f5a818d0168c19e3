// Timing program for the shader editor's hot paths, run by hand under an X display:
//
//   build/benchmarks/ShaderEditorTiming [repetitions [typing]]
//
// 1. Save to picture: from Ctrl+S in the editor to the first preview frame on screen that
//    shows the new shader, with a project made from the 4k_intro template, paused and
//    playing; next to it the driver's own compile, link and first draw of the same shader
//    in a bare OpenGL window of the same size. "On screen" is judged the same way for both:
//    the window's centre pixel read back from the X server until it has the new colour.
// 2. ShowErrorsOnLines with 1000 messages on a 5000-line file (plain and minifier header),
//    and every keystroke typed into that file with its processed view shown.

#include "Common/UTextFiles.h"
#include "Engine/UEngine.h"
#include "Platform/PlatformFiles.h"
#include "Platform/PlatformWindowSystem.h"
#include "UGuard.h"
#include "Model/UShaderEditorModel.h"
#include "UShaderEditorForm.h"

#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QPaintEngine>
#include <QTest>
#include <QWindow>
#include <QWidget>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <ctime>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <numeric>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;
constexpr int PREVIEW_WIDTH = 640;
constexpr int PREVIEW_HEIGHT = 360;

// CPU time of the calling thread: what a keystroke costs the UI thread itself, apart from
// waiting for a core on a busy machine.
double ThreadCpuMilliseconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

double MillisecondsSince(TClock::time_point AStart)
{
    return std::chrono::duration<double, std::milli>(TClock::now() - AStart).count();
}

struct TStats {
    std::vector<double> Values;
    void Add(double AValue) { Values.push_back(AValue); }
    double Median() const
    {
        std::vector<double> sorted = Values;
        std::sort(sorted.begin(), sorted.end());
        return sorted.empty() ? 0 : sorted[sorted.size() / 2];
    }
    double Max() const { return Values.empty() ? 0 : *std::max_element(Values.begin(), Values.end()); }
    double Mean() const
    {
        return Values.empty() ? 0 : std::accumulate(Values.begin(), Values.end(), 0.0) / static_cast<double>(Values.size());
    }
};

void Print(const char* AName, const TStats& AStats)
{
    std::printf("  %-58s median %7.2f ms   mean %7.2f ms   max %7.2f ms   (n=%zu)\n", AName, AStats.Median(),
                AStats.Mean(), AStats.Max(), AStats.Values.size());
}

// The window's centre pixel as the X server has it.
class TPixelProbe {
public:
    TPixelProbe() : FDisplay(XOpenDisplay(nullptr))
    {
        if (FDisplay == nullptr)
            throw std::runtime_error("no X display");
    }
    ~TPixelProbe() { XCloseDisplay(FDisplay); }
    uint32_t CentrePixel(unsigned long AWindow)
    {
        XImage* image = XGetImage(FDisplay, AWindow, PREVIEW_WIDTH / 2, PREVIEW_HEIGHT / 2, 1, 1, AllPlanes, ZPixmap);
        if (image == nullptr)
            return 0xFFFFFFFF;
        const uint32_t pixel = static_cast<uint32_t>(XGetPixel(image, 0, 0)) & 0xFFFFFF;
        XDestroyImage(image);
        return pixel;
    }
    // Polls until the pixel looks like AColour (one of the two test colours); false after 5 s.
    bool WaitForColour(unsigned long AWindow, bool AMagenta)
    {
        const auto start = TClock::now();
        while (MillisecondsSince(start) < 5000) {
            const uint32_t pixel = CentrePixel(AWindow);
            const int red = static_cast<int>((pixel >> 16) & 0xFF);
            const int green = static_cast<int>((pixel >> 8) & 0xFF);
            if (AMagenta ? (red > 200 && green < 80) : (red < 80 && green > 200))
                return true;
            // A busy loop would take a core and the X server away from the preview it waits for.
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        return false;
    }

private:
    Display* FDisplay;
};

// The template's last line with a colour added on top: magenta or cyan, with the whole
// computation still feeding the result (so the compiler cannot drop it).
const std::string TEMPLATE_LAST_LINE = "fragColor = vec4(pow(clamp(color, 0.0, 1.0), vec3(0.8)), 1.0);";
std::string ColouredLastLine(bool AMagenta)
{
    return std::string("fragColor = vec4(pow(clamp(color, 0.0, 1.0), vec3(0.8)) * 0.05 + ") +
           (AMagenta ? "vec3(0.95, 0.0, 0.95)" : "vec3(0.0, 0.95, 0.95)") + ", 1.0);";
}

class TNativePreviewWidget : public QWidget {
public:
    TNativePreviewWidget()
    {
        setAttribute(Qt::WA_NativeWindow);
        setAttribute(Qt::WA_PaintOnScreen);
        setAttribute(Qt::WA_NoSystemBackground);
        resize(PREVIEW_WIDTH, PREVIEW_HEIGHT);
    }
    QPaintEngine* paintEngine() const override { return nullptr; }
};

// The driver alone: compile and link the shader, draw one full-screen triangle, swap, and
// wait until the X server shows it.
TStats BareDriverCompileAndFirstDraw(const std::string& AShader, int ARepetitions, TPixelProbe& AProbe)
{
    QWindow window;
    window.setSurfaceType(QSurface::OpenGLSurface);
    window.resize(PREVIEW_WIDTH, PREVIEW_HEIGHT);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        throw std::runtime_error("bare GL window not exposed");
    QOpenGLContext context;
    if (!context.create() || !context.makeCurrent(&window))
        throw std::runtime_error("no OpenGL context");
    QOpenGLFunctions* gl = context.functions();
    const char* vertexSource = "#version 130\n"
                               "void main() {\n"
                               "  vec2 p = vec2((gl_VertexID << 1) & 2, gl_VertexID & 2);\n"
                               "  gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);\n"
                               "}\n";
    // The shader samples the texts bitmap: bind one of the library's size, as the preview does.
    std::vector<uint8_t> texts(1024 * 256 * 4, 0);
    GLuint textsTexture = 0;
    gl->glGenTextures(1, &textsTexture);
    gl->glActiveTexture(GL_TEXTURE0);
    gl->glBindTexture(GL_TEXTURE_2D, textsTexture);
    gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1024, 256, 0, GL_RGBA, GL_UNSIGNED_BYTE, texts.data());
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    TStats stats;
    for (int i = 0; i < ARepetitions; ++i) {
        const bool magenta = i % 2 == 0;
        std::string shader = AShader;
        shader.replace(shader.find(TEMPLATE_LAST_LINE), TEMPLATE_LAST_LINE.size(), ColouredLastLine(magenta));
        const char* fragmentSource = shader.c_str();
        const auto start = TClock::now();
        const GLuint vertex = gl->glCreateShader(GL_VERTEX_SHADER);
        gl->glShaderSource(vertex, 1, &vertexSource, nullptr);
        gl->glCompileShader(vertex);
        const GLuint fragment = gl->glCreateShader(GL_FRAGMENT_SHADER);
        gl->glShaderSource(fragment, 1, &fragmentSource, nullptr);
        gl->glCompileShader(fragment);
        const GLuint program = gl->glCreateProgram();
        gl->glAttachShader(program, vertex);
        gl->glAttachShader(program, fragment);
        gl->glLinkProgram(program);
        gl->glUseProgram(program);
        gl->glUniform1f(gl->glGetUniformLocation(program, "time"), 1.0f);
        gl->glUniform2f(gl->glGetUniformLocation(program, "resolution"), PREVIEW_WIDTH, PREVIEW_HEIGHT);
        gl->glUniform1i(gl->glGetUniformLocation(program, "texts_sampler"), 0);
        gl->glViewport(0, 0, PREVIEW_WIDTH, PREVIEW_HEIGHT);
        gl->glDrawArrays(GL_TRIANGLES, 0, 3);
        context.swapBuffers(&window);
        gl->glFinish();
        if (!AProbe.WaitForColour(window.winId(), magenta))
            throw std::runtime_error("the bare GL window never showed the new colour");
        stats.Add(MillisecondsSince(start));
        gl->glDeleteProgram(program);
        gl->glDeleteShader(vertex);
        gl->glDeleteShader(fragment);
    }
    gl->glDeleteTextures(1, &textsTexture);
    context.doneCurrent();
    return stats;
}

struct TSaveTimes {
    TStats SaveReturned; // Ctrl+S handled (file written, stamp recorded, engine asked)
    TStats Picture;      // the new picture on screen
};

TSaveTimes SaveToPicture(TEngine& AEngine, TShaderEditorForm& AForm, QWidget& APreview, int ARepetitions,
                         TPixelProbe& AProbe)
{
    auto* editor = AForm.findChild<QsciScintilla*>("UnprocessedTextMemo");
    auto* save = AForm.findChild<QAction*>("SaveAction");
    TSaveTimes times;
    bool magenta = true;
    for (int i = 0; i < ARepetitions; ++i) {
        magenta = !magenta;
        // Edit as a user does before pressing Ctrl+S (not timed).
        const QString text = editor->text();
        const int at = text.indexOf(QStringLiteral("fragColor = vec4(pow("));
        const int end = text.indexOf(QLatin1Char('\n'), at);
        editor->SendScintilla(QsciScintillaBase::SCI_SETSEL, static_cast<unsigned long>(at), static_cast<long>(end));
        editor->replaceSelectedText(QString::fromStdString(ColouredLastLine(magenta)));
        QCoreApplication::processEvents();

        const auto start = TClock::now();
        save->trigger();
        times.SaveReturned.Add(MillisecondsSince(start));
        if (!AProbe.WaitForColour(APreview.winId(), magenta))
            throw std::runtime_error("the preview never showed the new colour (window " + std::to_string(APreview.winId()) + " " + std::to_string(APreview.width()) + "x" + std::to_string(APreview.height()) + " centre pixel " +
                                     std::to_string(AProbe.CentrePixel(APreview.winId())) + ")");
        times.Picture.Add(MillisecondsSince(start));
        if (!AEngine.GetRunning())
            continue;
        QTest::qWait(30); // let a few frames pass between saves while playing
    }
    return times;
}

void RunSaveToPicture(int ARepetitions)
{
    const std::string scratch = Platform::TemporaryDirectory() + "/introforger-editor-timing";
    std::filesystem::remove_all(scratch);
    std::filesystem::create_directories(scratch);
    setenv("TMPDIR", scratch.c_str(), 1);
    setenv("INTROFORGER_AUDIO_DEVICE", "none", 1);

    TEngine engine;
    engine.SetProgramPath(std::string(INTROFORGER_PROGRAM_DIR) + "/");
    if (std::getenv("TIMING_LOG"))
        engine.SetOnAddProcessOutputLine([](const std::string& ALine, int32_t) { std::fprintf(stderr, "log: %s\n", ALine.c_str()); });
    if (!engine.NewProject("4k_intro"))
        throw std::runtime_error("could not make a project from the template");
    engine.RebuildDLLs();
    const std::string shaderPath = engine.GetProjectDirectory() + "shader.glsl";
    const std::string shader = LoadFileToString(shaderPath);
    if (shader.find(TEMPLATE_LAST_LINE) == std::string::npos)
        throw std::runtime_error("the template shader's last line changed");

    TPixelProbe probe;
    const TStats bare = BareDriverCompileAndFirstDraw(shader, ARepetitions, probe);

    TNativePreviewWidget preview;
    preview.show();
    if (!QTest::qWaitForWindowExposed(&preview))
        throw std::runtime_error("preview window not exposed");
    engine.SetVisualsWindowHandle(static_cast<uintptr_t>(preview.winId()));
    TShaderEditorForm form(engine);
    // Without a window manager both windows open at the top left: the editor must not cover
    // the preview, whose pixels are read back.
    form.resize(1100, 560);
    form.move(0, PREVIEW_HEIGHT + 40);
    form.show();
    if (!QTest::qWaitForWindowExposed(&form))
        throw std::runtime_error("editor not exposed");
    form.SetFilePath(shaderPath);
    if (!engine.Play(0))
        throw std::runtime_error("the template does not play");
    engine.Stop();
    engine.CheckShaderChanged();

    const TSaveTimes paused = SaveToPicture(engine, form, preview, ARepetitions, probe);
    engine.Play(engine.GetCurrentAudioPosition());
    QTest::qWait(500);
    const TSaveTimes playing = SaveToPicture(engine, form, preview, ARepetitions, probe);
    const float frameTime = engine.GetAverageFrameTimeMs();
    engine.StopAndUnloadDLLs();

    // Where the save's own time goes: the atomic write and the stamp, measured alone.
    TStats write;
    const TStringLines lines = SplitTextIntoLines(shader);
    for (int i = 0; i < ARepetitions; ++i) {
        const auto start = TClock::now();
        SaveLinesToFile(scratch + "/write-test.glsl", lines);
        Platform::GetFileStamp(scratch + "/write-test.glsl");
        write.Add(MillisecondsSince(start));
    }

    std::printf("Save to picture, template shader, %dx%d preview:\n", PREVIEW_WIDTH, PREVIEW_HEIGHT);
    Print("driver alone: compile + link + first draw on screen", bare);
    Print("studio paused: Ctrl+S handled (write, stamp, reload, draw)", paused.SaveReturned);
    Print("studio paused: Ctrl+S to new picture on screen", paused.Picture);
    Print("studio playing: Ctrl+S handled (write, stamp, reload)", playing.SaveReturned);
    Print("studio playing: Ctrl+S to new picture on screen", playing.Picture);
    Print("  of which: atomic write + file stamp alone", write);
    std::printf("  average frame time while playing: %.2f ms\n", frameTime);
    std::printf("  extra over the driver (medians): paused %+.2f ms, playing %+.2f ms\n",
                paused.Picture.Median() - bare.Median(), playing.Picture.Median() - bare.Median());

    std::filesystem::remove_all(engine.GetProjectDirectory());
    std::filesystem::remove_all(scratch);
}

void RunErrorsAndTyping()
{
    const std::string folder = Platform::TemporaryDirectory() + "/introforger-editor-typing";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    std::string plain;
    std::string header = "/* File generated with Shader Minifier */\nconst char *shader_glsl =\n";
    TShaderMessages errors;
    for (int line = 1; line <= 5000; ++line) {
        const std::string statement = "float v" + std::to_string(line) + " = " + std::to_string(line) + ".0 * v;";
        plain += statement + "\n";
        header += " \"" + statement + "\\n\"\n";
    }
    header += " \"\";\n";
    for (int line = 3; line <= 5000 && errors.size() < 1000; line += 5)
        errors.push_back(MakeShaderMessage(line, "0:" + std::to_string(line) + "(5): " +
                                                     (line % 3 == 0 ? "warning: unused" : "error: `v' undeclared")));
    SaveStringToFileAtomically(folder + "/big.glsl", plain);
    SaveStringToFileAtomically(folder + "/big.h", header);

    {
        TStats convert;
        const TShaderErrorList none;
        const TStringLines headerLines = SplitTextIntoLines(header);
        for (int i = 0; i < 20; ++i) {
            const auto start = TClock::now();
            BuildProcessedShader(headerLines, none);
            convert.Add(MillisecondsSince(start));
        }
        std::printf("\nHeader of 5000 lines:\n");
        Print("header to coloured plain lines (BuildProcessedShader)", convert);
    }

    TEngine engine;
    TShaderEditorForm form(engine);
    form.show();
    if (!QTest::qWaitForWindowExposed(&form))
        throw std::runtime_error("editor not exposed");
    form.activateWindow();
    if (!QTest::qWaitForWindowActive(&form))
        throw std::runtime_error("editor not active");
    auto* editor = form.findChild<QsciScintilla*>("UnprocessedTextMemo");

    std::printf("\nShowErrorsOnLines with 1000 messages, 5000-line file, and typing (each key handled and painted):\n");
    for (const char* name : {"big.glsl", "big.h"}) {
        form.SetFilePath(folder + "/" + name);
        QCoreApplication::processEvents();
        TStats show;
        TStats typing;
        TStats typingCpu;
        for (int round = 0; round < 5; ++round) {
            auto start = TClock::now();
            form.ShowErrorsOnLines(name, errors);
            QCoreApplication::processEvents();
            show.Add(MillisecondsSince(start));
            editor->setFocus();
            editor->setCursorPosition(2500, 3);
            QCoreApplication::processEvents();
            for (int key = 0; key < 40; ++key) {
                start = TClock::now();
                const double cpuStart = ThreadCpuMilliseconds();
                QTest::keyClick(editor, static_cast<char>('a' + key % 26));
                QCoreApplication::processEvents();
                typing.Add(MillisecondsSince(start));
                typingCpu.Add(ThreadCpuMilliseconds() - cpuStart);
            }
        }
        Print((std::string(name) + ": ShowErrorsOnLines").c_str(), show);
        Print((std::string(name) + ": keystroke (first one clears the marks)").c_str(), typing);
        Print((std::string(name) + ": keystroke, UI thread CPU time").c_str(), typingCpu);
    }
    std::filesystem::remove_all(folder);
}

} // namespace

int main(int argc, char** argv)
{
    Platform::PrepareWindowSystemForThreads();
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
    TStudioApplication application(argc, argv);
    const int repetitions = argc > 1 ? std::max(2, std::atoi(argv[1])) : 20;
    try {
        const std::string part = argc > 2 ? argv[2] : "";
        if (part != "typing")
            RunSaveToPicture(repetitions);
        RunErrorsAndTyping();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "ShaderEditorTiming: %s\n", error.what());
        return 1;
    }
    return 0;
}
