// The main window's full refresh with the template project and a third configuration level
// below its two, testing libraries built (so the music values are read and derived values
// written as in daily use). Runs with any Qt platform; offscreen when no display is set.
#include "Common/UFileSystem.h"
#include "Common/UTextFiles.h"
#include "Engine/UEngine.h"
#include "Platform/PlatformFiles.h"
#include "Platform/PlatformWindowSystem.h"
#include "UGuard.h"
#include "UMainForm.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

namespace fs = std::filesystem;

namespace {

std::string PrepareProject()
{
    const std::string folder = Platform::TemporaryDirectory() + "/introforger-refresh-benchmark/";
    fs::remove_all(folder);
    if (!CopyTreeKeepingFileTimes(std::string(INTROFORGER_PROGRAM_DIR) + "/Templates/4k_intro/", folder))
        throw std::runtime_error("cannot copy the template");
    SaveStringToFileAtomically(folder + "Release.config",
                               "PARENT_CONFIG=Minified.config\ninclude $(PARENT_CONFIG)\nOUTPUT_EXE_NAME=release\n");
    std::string project = LoadFileToString(folder + "MyProject.introforger");
    project.replace(project.find("ACTIVE_CONFIG=Main.config"), 25, "ACTIVE_CONFIG=Release.config");
    project.replace(project.find("AUTOREBUILD_DLLS=1"), 18, "AUTOREBUILD_DLLS=0");
    SaveStringToFileAtomically(folder + "MyProject.introforger", project);
    TEngine engine;
    engine.SetProgramPath(std::string(INTROFORGER_PROGRAM_DIR) + "/");
    engine.LoadProject(folder + "MyProject.introforger");
    engine.RebuildDLLs();
    return folder + "MyProject.introforger";
}

void BM_FullRefreshThreeLevelChain(benchmark::State& AState)
{
    static const std::string project = PrepareProject();
    TMainForm form(std::string(INTROFORGER_PROGRAM_DIR) + "/", {QString::fromStdString(project)});
    form.Engine().LoadProject(project);
    form.RefreshAllAttributes(nullptr);
    for (auto _ : AState)
        form.RefreshAllAttributes(nullptr);
    AState.SetLabel(form.Engine().GetActiveConfig() + ", parent " + form.Engine().GetParentConfig());
}
BENCHMARK(BM_FullRefreshThreeLevelChain)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("DISPLAY"))
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
    Platform::PrepareWindowSystemForThreads();
    TStudioApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
