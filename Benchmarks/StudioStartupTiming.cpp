// Start-up time of the studio, run by hand under an X display:
//
//   build/benchmarks/StudioStartupTiming [runs [program...]]
//
// Starts the real program (build/bin/IntroforgerStudio, or each program named; several are
// started in turn, run by run, so that they share the machine's load alike) and watches its
// main window from outside through the X server:
//  - "painted": from the program's start (just before exec) to the main window mapped with
//    its controls drawn (many colours, not one background);
//  - "values shown": to the last change of the window's top third, where the project's file
//    name and configuration appear once the project is open (watched until it has stayed the
//    same for two seconds).
// Two cases: a project whose testing libraries exist (auto-rebuild off, so nothing builds)
// and no argument, the first start of a new user, where the new project is made and built
// (only "painted" is measured; the build takes seconds after it). Prints the median and the
// best of each.
//
//   build/benchmarks/StudioStartupTiming --phases [runs]
//
// Where the time goes inside the program: its phases timed in-process (each run starts this
// program again, so every run is a cold start of the process).
#include "Common/UFileSystem.h"
#include "Common/UTextFiles.h"
#include "Engine/UEngine.h"
#include "Platform/PlatformFiles.h"
#include "Platform/PlatformWindowSystem.h"
#include "UGuard.h"
#include "UMainForm.h"

#include <QElapsedTimer>
#include <QWindow>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

using TClock = std::chrono::steady_clock;

double MillisecondsSince(TClock::time_point AStart)
{
    return std::chrono::duration<double, std::milli>(TClock::now() - AStart).count();
}

// ---------------------------------------------------------------------------------------
// The program watched from outside.

class TStudioWindowWatch {
public:
    TStudioWindowWatch() : FDisplay(XOpenDisplay(nullptr))
    {
        if (FDisplay == nullptr)
            throw std::runtime_error("no X display");
        FPidAtom = XInternAtom(FDisplay, "_NET_WM_PID", False);
    }
    ~TStudioWindowWatch() { XCloseDisplay(FDisplay); }

    // The largest viewable top-level window of the process, or 0.
    Window FindWindow(pid_t APid)
    {
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        Window found = 0;
        int foundArea = 0;
        if (!XQueryTree(FDisplay, DefaultRootWindow(FDisplay), &root, &parent, &children, &count))
            return 0;
        for (unsigned i = 0; i < count; ++i) {
            XWindowAttributes attributes {};
            if (!XGetWindowAttributes(FDisplay, children[i], &attributes) || attributes.map_state != IsViewable)
                continue;
            if (WindowPid(children[i]) != APid)
                continue;
            if (attributes.width * attributes.height > foundArea) {
                found = children[i];
                foundArea = attributes.width * attributes.height;
            }
        }
        if (children != nullptr)
            XFree(children);
        return found;
    }

    struct TPicture {
        bool Valid = false;
        size_t Colours = 0;   // distinct colours on a sparse grid of the whole window
        uint64_t TopHash = 0; // the top third, every pixel
    };
    TPicture Grab(Window AWindow)
    {
        TPicture picture;
        XWindowAttributes attributes {};
        if (!XGetWindowAttributes(FDisplay, AWindow, &attributes) || attributes.map_state != IsViewable)
            return picture;
        XImage* image = XGetImage(FDisplay, AWindow, 0, 0, static_cast<unsigned>(attributes.width),
                                  static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
        if (image == nullptr)
            return picture;
        std::set<unsigned long> colours;
        for (int y = 0; y < attributes.height; y += 7)
            for (int x = 0; x < attributes.width; x += 7)
                colours.insert(XGetPixel(image, x, y));
        uint64_t hash = 1469598103934665603ull;
        for (int y = 0; y < attributes.height / 3; ++y)
            for (int x = 0; x < attributes.width; ++x)
                hash = (hash ^ XGetPixel(image, x, y)) * 1099511628211ull;
        XDestroyImage(image);
        picture.Valid = true;
        picture.Colours = colours.size();
        picture.TopHash = hash;
        return picture;
    }

private:
    pid_t WindowPid(Window AWindow)
    {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        pid_t pid = -1;
        if (XGetWindowProperty(FDisplay, AWindow, FPidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after,
                               &data) == Success &&
            data != nullptr) {
            if (items == 1 && format == 32)
                pid = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data));
            XFree(data);
        }
        return pid;
    }

    Display* FDisplay;
    Atom FPidAtom;
};

struct TRunTimes {
    double Painted = -1;
    double ValuesShown = -1;
};

// Starts AProgram with AArguments and watches its main window; ends it when done.
TRunTimes WatchOneStart(const std::string& AProgram, const std::vector<std::string>& AArguments, bool AWaitForValues)
{
    constexpr double GIVE_UP_MS = 60000;
    constexpr double QUIET_MS = 2000;
    std::vector<std::string> words = {AProgram};
    words.insert(words.end(), AArguments.begin(), AArguments.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    TStudioWindowWatch watch;
    const auto start = TClock::now();
    // A process group of its own, so that a build it started ends with it.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, AProgram.c_str(), nullptr, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0)
        throw std::runtime_error("cannot start " + AProgram);
    TRunTimes times;
    Window window = 0;
    uint64_t lastTop = 0;
    double lastChange = 0;
    while (MillisecondsSince(start) < GIVE_UP_MS) {
        const double now = MillisecondsSince(start);
        if (window == 0)
            window = watch.FindWindow(pid);
        if (window != 0) {
            const TStudioWindowWatch::TPicture picture = watch.Grab(window);
            if (picture.Valid && times.Painted < 0 && picture.Colours >= 8)
                times.Painted = now;
            if (picture.Valid && times.Painted >= 0 && picture.TopHash != lastTop) {
                lastTop = picture.TopHash;
                lastChange = now;
            }
        }
        if (times.Painted >= 0 && (!AWaitForValues || now - lastChange > QUIET_MS))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (AWaitForValues && times.Painted >= 0)
        times.ValuesShown = lastChange;
    kill(-pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    return times;
}

std::string PrepareProject()
{
    const std::string folder = Platform::TemporaryDirectory() + "/introforger-startup-timing/";
    fs::remove_all(folder);
    if (!CopyTreeKeepingFileTimes(std::string(INTROFORGER_PROGRAM_DIR) + "/Templates/4k_intro/", folder))
        throw std::runtime_error("cannot copy the template");
    std::string project = LoadFileToString(folder + "MyProject.introforger");
    project.replace(project.find("AUTOREBUILD_DLLS=1"), 18, "AUTOREBUILD_DLLS=0");
    SaveStringToFileAtomically(folder + "MyProject.introforger", project);
    TEngine engine;
    engine.SetProgramPath(std::string(INTROFORGER_PROGRAM_DIR) + "/");
    engine.LoadProject(folder + "MyProject.introforger");
    engine.RebuildDLLs();
    return folder + "MyProject.introforger";
}

void PrintStats(const char* AName, std::vector<double> AValues)
{
    std::sort(AValues.begin(), AValues.end());
    if (AValues.empty() || AValues.front() < 0) {
        std::printf("  %-44s (not seen in every run)\n", AName);
        return;
    }
    std::printf("  %-44s median %7.1f ms   best %7.1f ms   worst %7.1f ms   (n=%zu)\n", AName,
                AValues[AValues.size() / 2], AValues.front(), AValues.back(), AValues.size());
}

int CompareStarts(int ARuns, std::vector<std::string> APrograms)
{
    if (APrograms.empty())
        APrograms.push_back(std::string(INTROFORGER_PROGRAM_DIR) + "/IntroforgerStudio");
    const std::string project = PrepareProject();
    // New projects go into a scratch temporary folder of their own, removed at the end.
    const std::string scratch = Platform::TemporaryDirectory() + "/introforger-startup-timing-new/";
    fs::remove_all(scratch);
    fs::create_directories(scratch);
    setenv("TMPDIR", scratch.c_str(), 1);
    setenv("INTROFORGER_AUDIO_DEVICE", "none", 1);

    struct TSeries {
        std::vector<double> Painted, ValuesShown, NewPainted;
    };
    std::map<std::string, TSeries> series;
    for (int run = 0; run < ARuns; ++run) {
        for (const std::string& program : APrograms) {
            const TRunTimes opened = WatchOneStart(program, {project}, true);
            series[program].Painted.push_back(opened.Painted);
            series[program].ValuesShown.push_back(opened.ValuesShown);
            const TRunTimes fresh = WatchOneStart(program, {}, false);
            series[program].NewPainted.push_back(fresh.Painted);
            std::fprintf(stderr, "run %d %s: painted %.1f, values %.1f; new project painted %.1f\n", run,
                         program.c_str(), opened.Painted, opened.ValuesShown, fresh.Painted);
            // The new project (and its build) of this start is not needed again.
            for (const fs::directory_entry& entry : fs::directory_iterator(scratch))
                fs::remove_all(entry.path());
        }
    }
    for (const std::string& program : APrograms) {
        std::printf("%s, %d runs:\n", program.c_str(), ARuns);
        PrintStats("project with libraries: window painted", series[program].Painted);
        PrintStats("project with libraries: values shown", series[program].ValuesShown);
        PrintStats("no argument (new project): window painted", series[program].NewPainted);
    }
    fs::remove_all(scratch);
    return 0;
}

// ---------------------------------------------------------------------------------------
// The phases inside the program.

// Milliseconds since this process was started by the kernel (10 ms resolution).
double MillisecondsSinceProcessStart()
{
    std::ifstream stat("/proc/self/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    for (int i = 3; i <= 22; ++i)
        fields >> field;
    const double startSeconds = std::stod(field) / double(sysconf(_SC_CLK_TCK));
    timespec now {};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return (double(now.tv_sec) + double(now.tv_nsec) / 1e9 - startSeconds) * 1000.0;
}

int MeasurePhases(int argc, char** argv, const std::string& AProject)
{
    const double beforeMain = MillisecondsSinceProcessStart();
    QElapsedTimer clock;
    clock.start();
    Platform::PrepareWindowSystemForThreads();
    TStudioApplication application(argc, argv);
    const double application_ms = clock.nsecsElapsed() / 1e6;
    TMainForm form(std::string(INTROFORGER_PROGRAM_DIR) + "/", {QString::fromStdString(AProject)});
    const double window_ms = clock.nsecsElapsed() / 1e6;
    form.show();
    const double show_ms = clock.nsecsElapsed() / 1e6;
    while (!(form.windowHandle() && form.windowHandle()->isExposed()))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    const double exposed_ms = clock.nsecsElapsed() / 1e6;
    while (!form.GetStarted())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    const double started_ms = clock.nsecsElapsed() / 1e6;
    std::printf("before_main %.1f\napplication %.1f\nwindow_created %.1f\nshow %.1f\nexposed_and_painted %.1f\n"
                "open_and_refresh %.1f\ntotal %.1f\n",
                beforeMain, application_ms, window_ms - application_ms, show_ms - window_ms, exposed_ms - show_ms,
                started_ms - exposed_ms, beforeMain + started_ms);
    return 0;
}

int ComparePhases(const char* AProgram, int ARuns)
{
    const std::string project = PrepareProject();
    std::map<std::string, std::vector<double>> phases;
    std::vector<std::string> order;
    for (int run = 0; run < ARuns; ++run) {
        const std::string command = std::string(AProgram) + " --measure '" + project + "' 2>/dev/null";
        FILE* child = popen(command.c_str(), "r");
        char name[64];
        double value = 0;
        while (child && std::fscanf(child, "%63s %lf", name, &value) == 2) {
            if (phases.find(name) == phases.end())
                order.push_back(name);
            phases[name].push_back(value);
        }
        if (!child || pclose(child) != 0) {
            std::fprintf(stderr, "run %d failed\n", run);
            return 1;
        }
    }
    std::printf("Phases, median of %d runs (ms):\n", ARuns);
    for (const std::string& name : order) {
        std::vector<double>& values = phases[name];
        std::sort(values.begin(), values.end());
        std::printf("  %-20s %8.1f   (min %.1f, max %.1f)\n", name.c_str(), values[values.size() / 2], values.front(),
                    values.back());
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        if (argc >= 3 && std::string(argv[1]) == "--measure")
            return MeasurePhases(argc, argv, argv[2]);
        if (argc >= 2 && std::string(argv[1]) == "--phases")
            return ComparePhases(argv[0], argc >= 3 ? std::max(1, std::atoi(argv[2])) : 10);
        const int runs = argc >= 2 ? std::max(1, std::atoi(argv[1])) : 7;
        return CompareStarts(runs, std::vector<std::string>(argv + std::min(argc, 2), argv + argc));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "StudioStartupTiming: %s\n", error.what());
        return 1;
    }
}
