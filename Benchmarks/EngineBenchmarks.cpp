// Reading configuration variables the way the studio's full refresh does.

#include "Engine/UEngine.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A project with a three-level configuration chain of about 60 assignments each.
class TChainProject {
public:
    TChainProject()
    {
        // The process id in the name keeps benchmark runs that overlap in time out of each other's
        // folder.
        FPath = fs::temp_directory_path() / ("introforger-engine-bench-" + std::to_string(getpid()));
        fs::create_directories(FPath);
        // The stream is a temporary, closed at the end of the statement, so the file is complete
        // before an engine loads it. ACTIVE_CONFIG names the deepest level, whose includes lead
        // back to the root.
        std::ofstream(FPath / "Bench.introforger") << "# project\nAUTOREBUILD_DLLS=1\nKEEP_AUDIO=0\n"
                                                      "PROJECT_INFO_FILE=info.txt\nACTIVE_CONFIG=Grandchild.config\n";
        WriteConfig("Root.config", "", 0);
        WriteConfig("Child.config", "Root.config", 1);
        WriteConfig("Grandchild.config", "Child.config", 2);
    }
    ~TChainProject() { fs::remove_all(FPath); }
    std::string ProjectFile() const { return (FPath / "Bench.introforger").string(); }

    static std::string VariableName(int AIndex) { return "SETTING_NUMBER_" + std::to_string(AIndex); }

private:
    void WriteConfig(const char* AName, const std::string& AParent, int ALevel)
    {
        std::ofstream out(FPath / AName);
        out << "# " << AName << ": level " << ALevel << " of the chain\n";
        // Root.config gets an empty parent and ends the chain; the other levels include theirs
        // ahead of their own assignments.
        if (!AParent.empty())
            out << "PARENT_CONFIG=" << AParent << "\ninclude $(PARENT_CONFIG)\n\n";
        // At i = 3 every level writes number 9; at i = 4 the root writes number 12 and the two
        // others 13.
        for (int i = 0; i < 60; ++i) {
            if (i % 20 == 0)
                out << "\n# group " << i / 20 << "\n";
            // Each level overrides a third of its parent's settings.
            out << VariableName(i * 3 + (ALevel == 0 ? 0 : i % 3)) << " = value_" << ALevel << "_" << i
                << (i % 7 == 0 ? "   # a comment" : "") << "\n";
        }
    }
    fs::path FPath;
};

void BM_FullRefreshReads40Variables(benchmark::State& AState)
{
    // Declared before the engine, so the folder is removed only after the engine is destroyed.
    TChainProject project;
    TEngine engine;
    engine.LoadProject(project.ProjectFile());
    std::vector<std::string> names;
    // Steps of 4 mix the cases: 0, 4 and 8 are set in Grandchild.config, 12 only in Root.config
    // and 16 nowhere in the chain.
    for (int i = 0; i < 40; ++i)
        names.push_back(TChainProject::VariableName(i * 4));
    for (auto _ : AState) {
        // One iteration is the whole pass, so the reported time covers 40 reads.
        for (const auto& name : names) {
            std::string value;
            std::string foundIn;
            engine.GetEffectiveVariableValueInActiveConfigEx(name, value, foundIn);
            benchmark::DoNotOptimize(value);
        }
    }
}
BENCHMARK(BM_FullRefreshReads40Variables)->Unit(benchmark::kMillisecond);

} // namespace
