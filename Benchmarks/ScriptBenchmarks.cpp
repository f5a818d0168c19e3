// Interpreter and program-output throughput.

#include "Engine/UBuilder.h"
#include "Platform/PlatformProcesses.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A configuration-style script: 200 assignments over a main file and two includes,
// with conditionals and references between variables.
class TConfigScriptFolder {
public:
    // The variables form one chain in which each value refers to the number before it.
    // part1.config has 0 to 69, main.config itself 140 to 199 and part2.config 70 to 139. As
    // part2.config is included last, VAR_140 refers to VAR_139 before the script has reached its
    // assignment.
    TConfigScriptFolder()
    {
        FPath = fs::temp_directory_path() / ("introforger-bench-" + std::to_string(getpid()));
        fs::create_directories(FPath);
        Write("part1.config", 0, 70);
        Write("part2.config", 70, 140);
        std::ofstream main(FPath / "main.config");
        main << "# main configuration\nPARENT_CONFIG=\ninclude part1.config\n";
        for (int i = 140; i < 200; ++i)
            main << "VAR_" << i << " = $(VAR_" << (i - 1) << ")/value_" << i << "   # comment\n";
        // The benchmark sets MODE to release, so the script takes the -Os branch.
        main << "ifeq ($(MODE),release)\nOPT=-Os\nelse\nOPT=-O0 -g\nendif\ninclude part2.config\n";
    }
    ~TConfigScriptFolder() { fs::remove_all(FPath); }
    // Ends in a slash, so callers can append a file name directly.
    std::string Path() const { return FPath.string() + "/"; }

private:
    // Writes the assignments from AFirst up to but not including AEnd.
    void Write(const char* AName, int AFirst, int AEnd)
    {
        std::ofstream out(FPath / AName);
        for (int i = AFirst; i < AEnd; ++i) {
            // Every tenth assignment is wrapped in a condition on the one before: i = 70 gives
            // "ifdef VAR_69", the assignment and "endif".
            if (i % 10 == 0)
                out << "ifdef VAR_" << (i > 0 ? i - 1 : 0) << "\n";
            // VAR_0 has no predecessor and becomes "/value_0"; VAR_1 becomes "$(VAR_0)/value_1".
            out << "VAR_" << i << "=" << (i > 0 ? "$(VAR_" + std::to_string(i - 1) + ")" : "") << "/value_" << i
                << "\n";
            if (i % 10 == 0)
                out << "endif\n";
        }
    }
    fs::path FPath;
};

void BM_RunConfigurationScript(benchmark::State& AState)
{
    TConfigScriptFolder folder;
    for (auto _ : AState) {
        // A new builder for each iteration, so no variables carry over from the last run; making
        // it is part of the measured time.
        TBuilder builder;
        builder.SetWorkDirectory(folder.Path());
        builder.SetOnAddProcessOutputLine([](const std::string&, int32_t) {});
        // Has to be set before the script runs, because main.config tests it.
        builder.SetVariable("MODE", "release", 0);
        bool ok = builder.RunScriptFromFile_Internal(folder.Path() + "main.config", 0);
        benchmark::DoNotOptimize(ok);
    }
}
BENCHMARK(BM_RunConfigurationScript)->Unit(benchmark::kMicrosecond);

// Exec of a program printing N lines, every line delivered to the log.
void BM_ExecProgramOutput(benchmark::State& AState)
{
    const std::string lines = std::to_string(AState.range(0));
    size_t received = 0;
    for (auto _ : AState) {
        TBuilder builder;
        // Adding up the sizes gives the handler a little real work and a result to keep.
        builder.SetOnAddProcessOutputLine([&received](const std::string& ALine, int32_t) { received += ALine.size(); });
        builder.Exec(LINE_PRINTER, lines);
    }
    // An item is a printed line, so the report gives lines per second.
    AState.SetItemsProcessed(AState.iterations() * AState.range(0));
    benchmark::DoNotOptimize(received);
}
// Much of the work happens in the child process, which this thread's CPU time would leave out, so
// wall-clock time is used.
BENCHMARK(BM_ExecProgramOutput)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same program writing into a pipe that cat reads, as a baseline.
void BM_PipeIntoCat(benchmark::State& AState)
{
    // The single quotes are there to hand the pipeline to sh as the one argument of -c.
    const std::string command = std::string("-c '") + LINE_PRINTER + " " + std::to_string(AState.range(0)) +
                                " | cat > /dev/null'";
    // cat writes to /dev/null, so the handler has no lines to take; starting the shell is timed
    // too.
    for (auto _ : AState)
        Platform::RunProcess("/bin/sh", command, [](const char*, size_t) {}, 2048);
    AState.SetItemsProcessed(AState.iterations() * AState.range(0));
}
BENCHMARK(BM_PipeIntoCat)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
