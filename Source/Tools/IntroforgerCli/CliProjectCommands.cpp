// Project commands: each loads the project with the engine, as the studio does, and
// prints the engine's log lines.

#include "CliProjectCommands.h"

#include "Common/UExceptions.h"
#include "Common/UFileSystem.h"
#include "Common/UStringHelpers.h"
#include "Engine/UEngine.h"
#include "Engine/UVariableNames.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace fs = std::filesystem;

const char* const CLI_NEW_USAGE = "IntroforgerCli new PARENT_DIR NAME";
const char* const CLI_CONFIG_USAGE = "IntroforgerCli config PROJECT [--config FILE] NAME[=VALUE]...";
const char* const CLI_CONFIGS_USAGE = "IntroforgerCli configs PROJECT";
const char* const CLI_DLLS_USAGE = "IntroforgerCli dlls PROJECT";
const char* const CLI_EXE_USAGE = "IntroforgerCli exe PROJECT";
const char* const CLI_RUN_USAGE = "IntroforgerCli run PROJECT";
const char* const CLI_MINIFY_USAGE = "IntroforgerCli minify PROJECT [--yes]";
const char* const CLI_ZIP_USAGE = "IntroforgerCli zip PROJECT [FILE.zip]";

namespace {

// Arguments that are not options, with the options a command accepts taken out.
struct TParsedArguments {
    TCliArguments Positional;
    std::string ConfigFile;
    bool Yes = false;
};

TParsedArguments ParseArguments(const TCliArguments& AArguments, bool AAcceptsConfig, bool AAcceptsYes)
{
    TParsedArguments parsed;
    for (size_t i = 0; i < AArguments.size(); ++i) {
        const std::string& argument = AArguments[i];
        if (AAcceptsConfig && argument == "--config") {
            if (i + 1 >= AArguments.size())
                throw TCliUsageError {"--config needs a file name"};
            parsed.ConfigFile = AArguments[++i];
        } else if (AAcceptsYes && argument == "--yes") {
            parsed.Yes = true;
        } else if (argument.size() > 1 && argument[0] == '-') {
            throw TCliUsageError {"unknown option " + argument};
        } else {
            parsed.Positional.push_back(argument);
        }
    }
    return parsed;
}

void RequireCount(const TParsedArguments& AParsed, size_t AMinimum, size_t AMaximum)
{
    if (AParsed.Positional.size() < AMinimum)
        throw TCliUsageError {"missing arguments"};
    if (AParsed.Positional.size() > AMaximum)
        throw TCliUsageError {"too many arguments"};
}

// The last error line a script logged ("*** ERROR *** ..." or "*** Error: ..."), repeated
// on standard error when a build fails.
std::string LastScriptErrorLine;
// The last failure of the testing libraries the engine logged ("ERROR! Thread command failed. ...").
std::string LastThreadCommandErrorLine;

std::unique_ptr<TEngine> CreateEngine()
{
    auto engine = std::make_unique<TEngine>();
    engine->SetProgramPath(RunningProgramFolder());
    // Tests shorten the time a testing library may take for one request.
    if (const char* timeout = std::getenv(CLI_COMMAND_TIMEOUT_VARIABLE); timeout != nullptr && std::atoi(timeout) > 0)
        engine->SetCommandTimeoutMilliseconds(static_cast<uint32_t>(std::atoi(timeout)));
    engine->SetOnAddProcessOutputLine([print = CliLogPrinter()](const std::string& ALine, int32_t ADepth) {
        if (StartsWithText(ALine, "*** Error")) // "*** ERROR" too: the test ignores case
            LastScriptErrorLine = ALine;
        if (ALine.rfind("ERROR! Thread command failed. ", 0) == 0)
            LastThreadCommandErrorLine = ALine;
        print(ALine, ADepth);
    });
    return engine;
}

int BuildFailed(const char* ACommand)
{
    std::fflush(stdout);
    std::fprintf(stderr, "IntroforgerCli %s: the build failed: %s\n", ACommand,
                 LastScriptErrorLine.empty() ? "the build script ended with an error" : LastScriptErrorLine.c_str());
    return CLI_FAILED;
}

// PROJECT is a project file, or a folder that holds exactly one.
std::string ResolveProjectFile(const std::string& AProject)
{
    std::error_code error;
    if (!fs::is_directory(AProject, error))
        return AProject;
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(AProject, error))
        if (entry.is_regular_file() && entry.path().extension() == PROJECT_FILE_EXTENSION)
            found.push_back(entry.path().string());
    if (found.size() != 1)
        throw Exception("The folder " + AProject + " holds " + std::to_string(found.size()) + " project files (" +
                        PROJECT_FILE_EXTENSION + "); name the project file instead.");
    return found.front();
}

} // namespace

std::unique_ptr<TEngine> LoadCliProject(const std::string& AProject)
{
    auto engine = CreateEngine();
    const std::string projectFile = ResolveProjectFile(AProject);
    if (!engine->LoadProject(projectFile))
        throw Exception("Project file " + projectFile + " not found.");
    return engine;
}

namespace {

bool IsFile(const std::string& APath)
{
    std::error_code error;
    return fs::is_regular_file(APath, error);
}

} // namespace

int RunNewCommand(const TCliArguments& AArguments)
{
    TParsedArguments parsed = ParseArguments(AArguments, false, false);
    RequireCount(parsed, 2, 2);
    auto engine = CreateEngine();
    engine->NewProject("4k_intro");
    // The studio keeps working on the scratch copy in the temporary folder until it is
    // saved; here it is saved at once, so the scratch copy goes whatever happens.
    const std::string scratch = engine->GetProjectDirectory();
    struct TRemoveScratch {
        std::string Folder;
        ~TRemoveScratch()
        {
            std::error_code error;
            fs::remove_all(Folder, error);
        }
    } removeScratch {scratch};
    engine->SaveProjectAs(parsed.Positional[0], parsed.Positional[1]);
    std::printf("New project: %s%s\n", engine->GetProjectDirectory().c_str(), engine->GetProjectFile().c_str());
    return CLI_OK;
}

int RunConfigCommand(const TCliArguments& AArguments)
{
    TParsedArguments parsed = ParseArguments(AArguments, true, false);
    RequireCount(parsed, 2, SIZE_MAX);
    auto engine = LoadCliProject(parsed.Positional[0]);
    const std::string configFile = parsed.ConfigFile.empty() ? engine->GetActiveConfig() : parsed.ConfigFile;
    if (!IsFile(engine->GetProjectDirectory() + configFile))
        throw Exception("Configuration file " + engine->GetProjectDirectory() + configFile + " not found.");
    // Items take effect in order (a query after an assignment sees it), and the files are
    // written once at the end, only when they changed.
    TEngine::TChangeBatch batch(*engine);
    for (size_t i = 1; i < parsed.Positional.size(); ++i) {
        const std::string& item = parsed.Positional[i];
        std::string name;
        std::string value;
        SplitStringInTwo(item, "=", name, value);
        if (name.empty())
            throw TCliUsageError {"\"" + item + "\" names no variable"};
        if (item.find('=') != std::string::npos) {
            engine->SetVariableValueInConfig(configFile, name, value);
            continue;
        }
        std::string foundIn;
        engine->GetEffectiveVariableValueInConfigEx(configFile, name, value, foundIn);
        std::printf("%s=%s\t%s\n", name.c_str(), value.c_str(), foundIn.c_str());
    }
    batch.Commit();
    return CLI_OK;
}

int RunConfigsCommand(const TCliArguments& AArguments)
{
    TParsedArguments parsed = ParseArguments(AArguments, false, false);
    RequireCount(parsed, 1, 1);
    auto engine = LoadCliProject(parsed.Positional[0]);
    // A broken configuration is listed at the top level and marked, after its root path.
    std::vector<TEngine::TConfigRootPath> configs = engine->GetConfigRootPaths();
    std::sort(configs.begin(), configs.end(), [](const auto& A, const auto& B) {
        return UpperCase(A.RootPath) < UpperCase(B.RootPath);
    });
    for (const auto& config : configs) {
        if (config.Problem.empty())
            std::printf("%s\n", config.RootPath.c_str());
        else
            std::printf("%s\t(broken: %s)\n", config.RootPath.c_str(), config.Problem.c_str());
    }
    return CLI_OK;
}

namespace {

void Warn(const char* ACommand, const std::string& AMessage)
{
    std::fflush(stdout);
    std::fprintf(stderr, "IntroforgerCli %s: warning: %s\n", ACommand, AMessage.c_str());
}

// The music values the studio derives from the audio library (time divider, end time,
// buffer length, sample rate), written into the configurations that need them. A project
// whose audio library gives no song values keeps the values it has, with a warning: the
// build goes on.
void RefreshMusicValues(TEngine& AEngine, const char* ACommand)
{
    try {
        const TEngine::TMusicValues values = AEngine.RefreshMusicValues();
        if (!values.NotDerivedReason.empty())
            Warn(ACommand, values.NotDerivedReason);
    } catch (const std::exception& error) {
        Warn(ACommand, std::string("the music values were not derived: ") + error.what());
    }
}

} // namespace

int RunDllsCommand(const TCliArguments& AArguments)
{
    TParsedArguments parsed = ParseArguments(AArguments, false, false);
    RequireCount(parsed, 1, 1);
    auto engine = LoadCliProject(parsed.Positional[0]);
    if (!engine->RebuildDLLs())
        return BuildFailed("dlls");
    RefreshMusicValues(*engine, "dlls");
    return CLI_OK;
}

int RunExeCommand(const TCliArguments& AArguments)
{
    TParsedArguments parsed = ParseArguments(AArguments, false, false);
    RequireCount(parsed, 1, 1);
    auto engine = LoadCliProject(parsed.Positional[0]);
    RefreshMusicValues(*engine, "exe");
    try {
        engine->RebuildEXE();
    } catch (const std::exception& error) {
        // After the build the engine loads the audio library again for the preview; that
        // is no part of the release, so it only warns.
        Warn("exe", error.what());
    }
    if (!engine->LastBuildSucceeded())
        return BuildFailed("exe");
    // A compressed build leaves the packer's size report beside the release.
    const std::string summary = engine->ReadSizeReportSummary();
    if (!summary.empty())
        std::printf("\nSize report: %s\n%s", engine->GetSizeReportFileName().c_str(), summary.c_str());
    return CLI_OK;
}

int RunRunCommand(const TCliArguments& AArguments)
{
    TParsedArguments parsed = ParseArguments(AArguments, false, false);
    RequireCount(parsed, 1, 1);
    auto engine = LoadCliProject(parsed.Positional[0]);
    return engine->RunEXE() ? CLI_OK : CLI_FAILED;
}

int RunMinifyCommand(const TCliArguments& AArguments)
{
    TParsedArguments parsed = ParseArguments(AArguments, false, true);
    RequireCount(parsed, 1, 1);
    auto engine = LoadCliProject(parsed.Positional[0]);
    if (engine->GetParentConfig().empty())
        throw Exception("The active configuration " + engine->GetActiveConfig() +
                        " has no parent configuration to minify from.");
    bool refused = false;
    const bool minified = engine->MinifyShaderFromParent([&](const std::string& AMinified, const std::string& AParent) {
        if (parsed.Yes)
            return true;
        engine->AddLogMessage("Shader file " + AMinified + " exists. Overwrite it with a minified version of " +
                              AParent + "? Run again with --yes to overwrite it.");
        refused = true;
        return false;
    });
    if (!minified && !refused && engine->ConfigVariableInheritedValue(CV_SHADER_FILE).empty())
        throw Exception("The parent configuration of " + engine->GetActiveConfig() + " names no " + CV_SHADER_FILE +
                        " to minify.");
    if (minified)
        engine->AddLogMessage("Active configuration " + engine->GetActiveConfig() + " now uses " +
                              engine->GetShaderSourceFileName());
    return minified ? CLI_OK : CLI_FAILED;
}

int RunZipCommand(const TCliArguments& AArguments)
{
    TParsedArguments parsed = ParseArguments(AArguments, false, false);
    RequireCount(parsed, 1, 2);
    // Named before the project loads, relative to the folder the command was started in.
    const std::string zipFile = parsed.Positional.size() > 1 ? fs::absolute(parsed.Positional[1]).string() : "";
    auto engine = LoadCliProject(parsed.Positional[0]);
    engine->MakeReleaseZip(zipFile.empty() ? engine->GetReleaseZipFileName() : zipFile);
    return CLI_OK;
}

const std::string& LastPreviewErrorLine()
{
    return LastThreadCommandErrorLine;
}
