// The build log under load: a build script whose program prints N lines runs through
// TEngine with the engine's log event wired to the log widget the way the main window wires
// it (append, then let the screen catch up at most every 50 ms), in a shown window on the X
// display. Compare with the same script through "IntroforgerCli script" and through the
// engine with nobody drawing. Needs DISPLAY (Xvfb is fine):
//   DISPLAY=:92 build/benchmarks/StudioLogBenchmarks

#include "Engine/UEngine.h"
#include "Platform/PlatformProcesses.h"
#include "Platform/PlatformWindowSystem.h"
#include "UPaintWhileBusy.h"
#include "UProcessOutputMemo.h"
#include "Common/UFileSystem.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTest>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <memory>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A project from the template whose BuildDLLs.script only runs the line printer.
class TPrintingProject {
public:
    explicit TPrintingProject(int64_t ALines)
    {
        Engine.SetProgramPath(std::string(INTROFORGER_PROGRAM_DIR) + "/");
        if (!Engine.NewProject("4k_intro"))
            throw std::runtime_error("no project from the template");
        std::ofstream(Engine.GetProjectDirectory() + "BuildDLLs.script")
            << "debug_audio.so:\n\t" << LINE_PRINTER << " " << ALines << "\n\ttouch debug_audio.so\n";
    }
    ~TPrintingProject() { fs::remove_all(RemoveTrailingBackslash(Engine.GetProjectDirectory())); }
    TEngine Engine;
};

// Counts the paints of the log's text area and the longest time between two of them.
class TPaintWatch : public QObject {
public:
    int Paints = 0;
    qint64 LongestGapMs = 0;
    void Restart()
    {
        Paints = 0;
        LongestGapMs = 0;
        FSinceLast.start();
    }

protected:
    bool eventFilter(QObject* AObject, QEvent* AEvent) override
    {
        if (AEvent->type() == QEvent::Paint) {
            ++Paints;
            LongestGapMs = std::max(LongestGapMs, FSinceLast.restart());
        }
        return QObject::eventFilter(AObject, AEvent);
    }

private:
    QElapsedTimer FSinceLast;
};

// Bytes allocated and not freed: small blocks plus the big blocks malloc maps on its own.
size_t HeapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

void BM_LogWidgetThroughEngine(benchmark::State& AState)
{
    TPrintingProject project(AState.range(0));
    TPaintWatch watch;
    double heapBytesPerLine = 0;
    int blocks = 0;
    for (auto _ : AState) {
        // A fresh log each time, so that the heap it takes is what its lines cost.
        AState.PauseTiming();
        const size_t heapBefore = HeapInUse();
        auto panel = std::make_unique<TProcessOutputPanel>();
        panel->resize(770, 300);
        panel->show();
        if (!QTest::qWaitForWindowExposed(panel.get())) {
            AState.SkipWithError("the window was not shown");
            return;
        }
        panel->Memo()->viewport()->installEventFilter(&watch);
        TPaintWhileBusy pump;
        project.Engine.SetOnAddProcessOutputLine([&](const std::string& ALine, int32_t ADepth) {
            panel->Memo()->AddProcessOutputLine(ALine, ADepth);
            pump.Poll();
        });
        QApplication::processEvents();
        watch.Restart();
        AState.ResumeTiming();

        project.Engine.RebuildDLLs();
        pump.PaintNow(); // the last lines on the screen

        AState.PauseTiming();
        blocks = panel->Memo()->document()->blockCount();
        heapBytesPerLine = double(HeapInUse() - heapBefore) / double(blocks);
        project.Engine.SetOnAddProcessOutputLine(nullptr);
        panel.reset();
        AState.ResumeTiming();
    }
    AState.counters["lines_in_log"] = blocks;
    AState.counters["heap_bytes_per_line"] = heapBytesPerLine;
    AState.counters["paints"] = watch.Paints;
    AState.counters["longest_ms_without_paint"] = double(watch.LongestGapMs);
    AState.SetItemsProcessed(AState.iterations() * AState.range(0));
}
BENCHMARK(BM_LogWidgetThroughEngine)->Arg(10000)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same build with nobody drawing the lines.
void BM_EngineWithoutLogWidget(benchmark::State& AState)
{
    TPrintingProject project(AState.range(0));
    size_t received = 0;
    project.Engine.SetOnAddProcessOutputLine([&](const std::string& ALine, int32_t) { received += ALine.size(); });
    for (auto _ : AState)
        project.Engine.RebuildDLLs();
    benchmark::DoNotOptimize(received);
    AState.SetItemsProcessed(AState.iterations() * AState.range(0));
}
BENCHMARK(BM_EngineWithoutLogWidget)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The engine's temporary build script through the console front end, its output read and
// dropped.
void BM_SameScriptThroughCli(benchmark::State& AState)
{
    TPrintingProject project(AState.range(0));
    project.Engine.SetOnAddProcessOutputLine([](const std::string&, int32_t) {});
    project.Engine.RebuildDLLs(); // writes __temp_DLL_build_script.mk
    const std::string params = "script -C " + project.Engine.GetProjectDirectory() + " __temp_DLL_build_script.mk";
    for (auto _ : AState)
        Platform::RunProcess(std::string(INTROFORGER_PROGRAM_DIR) + "/IntroforgerCli", params,
                             [](const char*, size_t) {}, 2048);
    AState.SetItemsProcessed(AState.iterations() * AState.range(0));
}
BENCHMARK(BM_SameScriptThroughCli)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    Platform::PrepareWindowSystemForThreads();
    const fs::path scratch = fs::temp_directory_path() / ("introforger-log-bench-" + std::to_string(getpid()));
    fs::create_directories(scratch);
    setenv("TMPDIR", scratch.c_str(), 1);
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(scratch);
    return 0;
}
