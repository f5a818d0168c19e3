// Start-up time of the studio: from process start to the main window shown with the template
// project opened and refreshed (testing libraries already built, so no build runs). Run by
// hand under a display: build/benchmarks/StudioStartupTiming [runs]. The program prepares a
// project, then starts itself once per run; each run reports its phases and the parent
// prints the median of each.
#include "Common/UFileSystem.h"
#include "Common/UTextFiles.h"
#include "Engine/UEngine.h"
#include "Platform/Platform.h"
#include "UGuard.h"
#include "UMainForm.h"
#include "UWindowSystemThreads.h"

#include <QElapsedTimer>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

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

int Measure(int argc, char** argv, const std::string& AProject)
{
    const double beforeMain = MillisecondsSinceProcessStart();
    QElapsedTimer clock;
    clock.start();
    InitWindowSystemThreads();
    TStudioApplication application(argc, argv);
    const double application_ms = clock.nsecsElapsed() / 1e6;
    TMainForm form(std::string(INTROFORGER_PROGRAM_DIR) + "/", {QString::fromStdString(AProject)});
    const double window_ms = clock.nsecsElapsed() / 1e6;
    form.show(); // runs start-up: engine events, tool check, project load, full refresh
    const double startup_ms = clock.nsecsElapsed() / 1e6;
    while (!(form.windowHandle() && form.windowHandle()->isExposed()))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    QCoreApplication::processEvents();
    const double shown_ms = clock.nsecsElapsed() / 1e6;
    std::printf("before_main %.1f\napplication %.1f\nwindow_created %.1f\nopen_and_refresh %.1f\nexposed %.1f\n"
                "total %.1f\n",
                beforeMain, application_ms, window_ms - application_ms, startup_ms - window_ms,
                shown_ms - startup_ms, beforeMain + shown_ms);
    return form.GetStarted() ? 0 : 1;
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

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && std::string(argv[1]) == "--measure")
        return Measure(argc, argv, argv[2]);
    const int runs = argc >= 2 ? std::max(1, std::atoi(argv[1])) : 10;
    const std::string project = PrepareProject();
    std::map<std::string, std::vector<double>> phases;
    std::vector<std::string> order;
    for (int run = 0; run < runs; ++run) {
        const std::string command = std::string(argv[0]) + " --measure '" + project + "' 2>/dev/null";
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
    std::printf("Median of %d runs (ms):\n", runs);
    for (const std::string& name : order) {
        std::vector<double>& values = phases[name];
        std::sort(values.begin(), values.end());
        std::printf("  %-18s %8.1f   (min %.1f, max %.1f)\n", name.c_str(), values[values.size() / 2], values.front(),
                    values.back());
    }
    return 0;
}
