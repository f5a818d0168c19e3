// The preview's frame rate against a bare OpenGL loop, in one run, under the X display of
// DISPLAY: the studio's preview host (the run thread in a process of its own) playing with
// the 4k_intro template's visuals library
// (Main.config's settings) and shader, drawing into a window of the test's own as the
// studio's preview window, and a loop that draws the same shader with the same uniforms and
// a texts texture of the same size into a window of the same size, nothing else.
// Frame counts of the preview come from a counting audio library: the run thread asks it
// for the position once a frame, and it moves the position a fixed step each time. A third figure, the visuals library called in a loop
// without the run thread, tells where a difference goes. Sizes 640 x 480 and 1280 x 720,
// each measured ROUNDS times in turn (bare, library, preview, bare, ...); the best of each
// is reported, the least disturbed by other load on the machine.
//
//   build/benchmarks/PreviewFrameRate [SECONDS [ROUNDS]]   (default 3 seconds, 2 rounds)

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glx.h>
#include <X11/Xlib.h>

#include "Common/UTextFiles.h"
#include "Runtime/TestingLibraryContract.h"
#include "Runtime/UPreviewHost.h"

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int32_t MUSIC_LENGTH = 44100 * 60;

double Seconds(Clock::duration ADuration) { return std::chrono::duration<double>(ADuration).count(); }

// One connection for every window of the benchmark, opened once: opening and closing
// connections between the measurements made later XOpenDisplay calls fail now and then.
Display* SharedDisplay = nullptr;

struct TWindow {
    Display* Dpy = SharedDisplay;
    Window Win = 0;
    TWindow(int AWidth, int AHeight, XVisualInfo* AVisual = nullptr)
    {
        const Window root = DefaultRootWindow(Dpy);
        if (AVisual == nullptr) {
            Win = XCreateSimpleWindow(Dpy, root, 0, 0, AWidth, AHeight, 0, 0, 0);
        } else {
            XSetWindowAttributes attributes {};
            attributes.colormap = XCreateColormap(Dpy, root, AVisual->visual, AllocNone);
            Win = XCreateWindow(Dpy, root, 0, 0, AWidth, AHeight, 0, AVisual->depth, InputOutput, AVisual->visual,
                                CWColormap, &attributes);
        }
        XMapWindow(Dpy, Win);
        XSync(Dpy, False);
    }
    ~TWindow()
    {
        XDestroyWindow(Dpy, Win);
        XSync(Dpy, False);
    }
};

// Frames a second of the bare loop.
double BareLoopFramesPerSecond(int AWidth, int AHeight, const std::string& AShader, double ASeconds)
{
    int attributes[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8, None};
    XVisualInfo* visual = glXChooseVisual(SharedDisplay, DefaultScreen(SharedDisplay), attributes);
    TWindow window(AWidth, AHeight, visual);
    GLXContext context = glXCreateContext(window.Dpy, visual, nullptr, True);
    glXMakeCurrent(window.Dpy, window.Win, context);

    const GLuint program = glCreateProgram();
    const GLuint shader = glCreateShader(GL_FRAGMENT_SHADER);
    const char* source = AShader.c_str();
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    glAttachShader(program, shader);
    glLinkProgram(program);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked) {
        std::fprintf(stderr, "The bare loop's shader did not link.\n");
        std::exit(1);
    }
    glUseProgram(program);
    glViewport(0, 0, AWidth, AHeight);
    const GLint time = glGetUniformLocation(program, "time");
    glUniform2f(glGetUniformLocation(program, "resolution"), float(AWidth), float(AHeight));
    // The texts bitmap's texture, as the preview has one.
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    std::vector<uint32_t> black(1024 * 256, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1024, 256, 0, GL_BGRA, GL_UNSIGNED_BYTE, black.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glUniform1i(glGetUniformLocation(program, "texts_sampler"), 0);

    // The first frames compile the shader's machine code: not counted.
    for (int frame = 0; frame < 3; ++frame) {
        glRecti(-1, -1, 1, 1);
        glXSwapBuffers(window.Dpy, window.Win);
    }
    glFinish();

    long frames = 0;
    const auto started = Clock::now();
    const auto end = started + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(ASeconds));
    while (Clock::now() < end) {
        glUniform1f(time, float(frames * 735) / 22050.0f);
        glRecti(-1, -1, 1, 1);
        glXSwapBuffers(window.Dpy, window.Win);
        ++frames;
    }
    glFinish();
    const double rate = double(frames) / Seconds(Clock::now() - started);
    glXMakeCurrent(window.Dpy, None, nullptr);
    glXDestroyContext(window.Dpy, context);
    XFree(visual);
    return rate;
}

// Frames a second of the template's visuals library called in a loop on this thread, as the
// run thread calls it while playing but without the run thread: the texts cursor, the texts
// bitmap and DrawFrame. Tells the library's own cost from the run thread's.
double LibraryLoopFramesPerSecond(int AWidth, int AHeight, const std::string& AShader, double ASeconds)
{
    TWindow window(AWidth, AHeight);
    void* library = dlopen(TEMPLATE_VISUALS_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    auto symbol = [&](const char* AName) { return dlsym(library, AName); };
    auto failedOperation = reinterpret_cast<TGetLastFailedOperationFunc>(symbol("GetLastFailedOperation"));
    auto failedInfo = reinterpret_cast<TGetLastFailedOperationInfoFunc>(symbol("GetLastFailedOperationInfo"));
    reinterpret_cast<TSetWindowHandleFunc>(symbol("SetWindowHandle"))(window.Win);
    const bool ready = window.Win != 0 && failedOperation()[0] == '\0' &&
                       reinterpret_cast<TSetupGLContextFunc>(symbol("SetUpGLContext"))() != 0 &&
                       reinterpret_cast<TSetShaderSourcePtrFunc>(symbol("SetShaderSourcePtr"))(AShader.c_str()) &&
                       reinterpret_cast<TCompileShaderFunc>(symbol("CompileShader"))() != 0;
    if (!ready) {
        // Reported and skipped: the other rounds still measure.
        std::fprintf(stderr, "The library did not start (window %lu): %s %s\n", static_cast<unsigned long>(window.Win),
                     failedOperation(), failedInfo());
        dlclose(library);
        return 0;
    }
    reinterpret_cast<TInitTextDrawingStuffFunc>(symbol("InitTextDrawingStuff"))();
    auto updateCursor = reinterpret_cast<TUpdateTimingsCursorFunc>(symbol("UpdateTimingsCursor"));
    auto drawTexts = reinterpret_cast<TDrawTextBitmapFunc>(symbol("DrawTextBitmap"));
    auto drawFrame = reinterpret_cast<TDrawFrameFunc>(symbol("DrawFrame"));
    auto frame = [&](long ANumber) {
        const int32_t time = int32_t((ANumber * 735) % MUSIC_LENGTH);
        updateCursor(time);
        drawTexts();
        drawFrame(time);
    };
    for (int warmUp = 0; warmUp < 3; ++warmUp)
        frame(0);
    long frames = 0;
    const auto started = Clock::now();
    const auto end = started + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(ASeconds));
    while (Clock::now() < end)
        frame(++frames);
    const double rate = double(frames) / Seconds(Clock::now() - started);
    reinterpret_cast<TFreeTextDrawingStuffFunc>(symbol("FreeTextDrawingStuff"))();
    reinterpret_cast<TFreeShaderStuffFunc>(symbol("FreeShaderStuff"))();
    reinterpret_cast<TFreeGLContextFunc>(symbol("FreeGLContext"))();
    dlclose(library);
    return rate;
}

// Frames a second of the studio's preview playing into a window of that size: the preview
// host process running the run thread, driven with the requests the engine sends for Play.
// The counting library moves the position by FRAMES_A_FRAME a frame, so the frames drawn
// are the published time's progress divided by it.
constexpr int32_t FRAMES_A_FRAME = 735;

double PreviewFramesPerSecond(int AWidth, int AHeight, const std::string& AWorkFolder, double ASeconds)
{
    TWindow window(AWidth, AHeight);
    TPreviewHost host(PREVIEW_HOST_PROGRAM, 10000);
    auto request = [](int32_t AKind, int32_t ACommand = phcNone) {
        TPreviewHostMessage message;
        message.Kind = AKind;
        message.Command = ACommand;
        return message;
    };
    TPreviewHostMessage reply;
    TPreviewHostMessage load = request(phrLoadAudio);
    load.Texts[0] = COUNTING_AUDIO_LIBRARY;
    if (host.Request(load, reply) != tcqOK || !reply.Result) {
        std::fprintf(stderr, "The host could not load %s: %s %s\n", COUNTING_AUDIO_LIBRARY, reply.Info.c_str(),
                     host.GetCrashInfo().c_str());
        std::exit(1);
    }
    TSharedAudioBuffer buffer(size_t(MUSIC_LENGTH) * 4);
    TPreviewHostMessage render = request(phrStartRendering);
    render.Values[0] = int64_t(buffer.Size());
    render.Values[2] = buffer.Generation();
    host.Request(render, reply, buffer.Handle());
    TPreviewHostMessage start = request(phrStartRunThread);
    start.Values[0] = int64_t(window.Win);
    start.Values[1] = MUSIC_LENGTH;
    start.Texts[0] = AWorkFolder;
    start.Texts[1] = "shader.glsl";
    host.Request(start, reply);
    if (host.Request(request(phrRunCommand, phcStartPlaying), reply) != tcqOK || reply.QueueResult != tcqOK ||
        !reply.Result) {
        std::fprintf(stderr, "The preview did not start playing: %s %s\n", reply.Info.c_str(),
                     host.GetCrashInfo().c_str());
        std::exit(1);
    }
    // The position wraps at the end of the music (every 3600 frames): its progress is
    // summed in small steps.
    int32_t last = host.GetTime();
    long frames = 0;
    auto countFrames = [&] {
        const int32_t now = host.GetTime();
        frames += long((int64_t(now) - last + MUSIC_LENGTH) % MUSIC_LENGTH) / FRAMES_A_FRAME;
        last = now;
    };
    // The first frames compile the shader's machine code: not counted.
    const auto warmUpEnd = Clock::now() + std::chrono::seconds(60);
    while (frames < 4 && Clock::now() < warmUpEnd) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        countFrames();
    }
    frames = 0;
    const auto from = Clock::now();
    const auto end = from + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(ASeconds));
    while (Clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        countFrames();
    }
    const double rate = double(frames) / Seconds(Clock::now() - from);
    // Frames that failed would be counted as fast as they fail.
    if (host.Request(request(phrRunCommand, phcGetLastFrameResult), reply) != tcqOK || !reply.Result) {
        std::fprintf(stderr, "The preview's frames failed: %s %s\n", reply.Info.c_str(), host.GetCrashInfo().c_str());
        std::exit(1);
    }
    host.Request(request(phrRunCommand, phcStopPlaying), reply);
    host.Request(request(phrEndRunThread), reply);
    return rate;
}

} // namespace

int main(int argc, char** argv)
{
    SharedDisplay = XOpenDisplay(nullptr);
    if (SharedDisplay == nullptr) {
        std::fprintf(stderr, "PreviewFrameRate needs an X display (DISPLAY).\n");
        return 1;
    }
    const double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 2;
    const fs::path folder = fs::temp_directory_path() / ("PreviewFrameRate." + std::to_string(getpid()));
    fs::create_directories(folder);
    fs::copy_file(TEMPLATE_VISUALS_LIBRARY, folder / "debug_visuals.so");
    fs::copy_file(TEMPLATE_SHADER, folder / "shader.glsl");
    const std::string shader = LoadFileToString(TEMPLATE_SHADER);
    const std::string workFolder = folder.string() + "/";

    std::printf("%-10s %10s %12s %12s %8s\n", "window", "bare fps", "library fps", "preview fps", "ratio");
    for (const auto& [width, height] : {std::pair {640, 480}, std::pair {1280, 720}}) {
        double bare = 0;
        double library = 0;
        double preview = 0;
        for (int round = 0; round < rounds; ++round) {
            bare = std::max(bare, BareLoopFramesPerSecond(width, height, shader, seconds));
            library = std::max(library, LibraryLoopFramesPerSecond(width, height, shader, seconds));
            preview = std::max(preview, PreviewFramesPerSecond(width, height, workFolder, seconds));
        }
        std::printf("%4dx%-5d %10.1f %12.1f %12.1f %8.3f\n", width, height, bare, library, preview, preview / bare);
        std::fflush(stdout);
    }
    fs::remove_all(folder);
    return 0;
}
