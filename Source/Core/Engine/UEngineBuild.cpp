// The engine's build, run and minify commands.

#include "Common/UExceptions.h"
#include "Common/UFileSystem.h"
#include "Common/UStringHelpers.h"
#include "Engine/UBuilder.h"
#include "Engine/UEngine.h"
#include "Engine/UVariableNames.h"
#include "Platform/PlatformFiles.h"
#include "Runtime/UTestingLibraryFiles.h"
#include "ShaderText/UShaderTextProcessing.h"

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// The two script names are used both for the saved file and for the make commands quoted in its
// header, so the command a user reads there names the file it stands in.
const char* const DLL_BUILD_SCRIPT = "__temp_DLL_build_script.mk";
const char* const EXE_BUILD_SCRIPT = "__temp_EXE_build_script.mk";
const char* const SHADER_FOR_MINIFYING = "__temp_shader_for_minifying.glsl";

std::string Line(const std::string& AText)
{
    return AText + Platform::LineBreak;
}

// ATargetLines goes in as it is, so the caller must pass complete lines that already end in a line
// break.
std::string TemporaryScriptHeader(const std::string& ATargetLines)
{
    return Line("# Introforger Studio temp make/build script ") +
           Line("# You should be able to build this with GNU Make like this:") + ATargetLines;
}

bool IsFile(const std::string& APath)
{
    // The error_code overload makes a missing or unreadable path come back as false instead of an
    // exception.
    std::error_code error;
    return fs::is_regular_file(APath, error);
}

} // namespace

// Gives one NAME=value row per build variable, each followed by a blank line. In a makefile a
// backslash at the end of a line joins the next line to it; the blank line takes up that join, so
// a value ending in a backslash cannot swallow the assignment after it.
std::string TEngine::GetBuildVariableScriptRows()
{
    const std::string rows[] = {
        std::string(BV_PROGRAM_DIR) + "=" + RemoveTrailingBackslash(FProgramPath),
        std::string(BV_PROJECT_FILE) + "=" + FProjectFile,
        std::string(BV_PROJECT_DIR) + "=" + FProjectDirectory,
        std::string(BV_CONFIG_FILE) + "=" + GetActiveConfig(),
    };
    std::string text;
    for (const auto& row : rows)
        text += Line(row) + Line("");
    return text;
}

// Hands a runner the same four variables that GetBuildVariableScriptRows writes as text. The
// temporary scripts carry the rows themselves; scripts run straight from a file need this call
// before they run.
void TEngine::SetupScriptObject(TScriptRunner& AScript)
{
    AScript.SetWorkDirectory(FProjectDirectory);
    AScript.SetVariable(BV_PROJECT_DIR, FProjectDirectory, 0);
    AScript.SetVariable(BV_PROJECT_FILE, FProjectFile, 0);
    AScript.SetVariable(BV_PROGRAM_DIR, RemoveTrailingBackslash(FProgramPath), 0);
    AScript.SetVariable(BV_CONFIG_FILE, GetActiveConfig(), 0);
}

// Saves the script in the project, runs it and returns the builder's verdict, which also stays in
// FLastBuildSucceeded. Exceptions from the builder are passed on to the caller.
bool TEngine::RunTemporaryBuildScript(const std::string& ADescription, const std::string& AScriptFileName,
                                      const std::string& AScriptText)
{
    // Cleared first, so a build that ends in an exception counts as failed and does not keep the
    // result of the build before it.
    FLastBuildSucceeded = false;
    RaiseBuildEvent(OnBuildStart, ADescription);
    try {
        TBuilder builder;
        builder.SetWorkDirectory(FProjectDirectory);
        builder.SetOnAddProcessOutputLine(FOnAddProcessOutputLine);
        FLastBuildSucceeded = builder.SaveScriptToFileAndRun(AScriptFileName, AScriptText);
    } catch (...) {
        // Once the start event is out, the end event has to follow on the failing path too, or a
        // listener would take the build as still going on.
        RaiseBuildEvent(OnBuildEnd, "");
        throw;
    }
    RaiseBuildEvent(OnBuildEnd, "");
    return FLastBuildSucceeded;
}

bool TEngine::RebuildDLLs()
{
    // The preview host has the audio library loaded, and a loaded library may be locked against
    // replacement, so the host is ended before make writes the new files.
    StopAndUnloadDLLs();
    const std::string make = std::string("# >  make -f ") + DLL_BUILD_SCRIPT + " ";
    // The script holds no rules of its own: it sets the variables and then includes
    // BuildDLLs.script. The rows stand before the include so that they are already set when make
    // reads the included rules.
    const std::string script =
        TemporaryScriptHeader(Line(make + AudioTestingLibraryFileName()) + Line(make + VisualsTestingLibraryFileName())) +
        GetBuildVariableScriptRows() + Line("") + Line("include BuildDLLs.script");
    return RunTemporaryBuildScript("Building DLLs...", DLL_BUILD_SCRIPT, script);
}

bool TEngine::RebuildEXE()
{
    StopAndUnloadDLLs();
    const std::string script =
        TemporaryScriptHeader(Line(std::string("# >  make -f ") + EXE_BUILD_SCRIPT + " release.exe") +
                                                    Line("# (or whatever is the name for your final release.exe)")) +
        GetBuildVariableScriptRows() + Line("") + Line("include BuildEXE.script");
    const bool built = RunTemporaryBuildScript("Building EXE...", EXE_BUILD_SCRIPT, script);
    // Loads the audio library again after the unload above. With automatic rebuild on and the
    // library missing, this can start a DLL build that overwrites FLastBuildSucceeded, which is
    // why the EXE result is held in a local. A library that refuses to load ends this method with
    // an exception.
    CheckAudioReady();
    return built;
}

bool TEngine::RunEXE()
{
    bool ran = false;
    RaiseBuildEvent(OnBuildStart, "Running EXE...");
    try {
        // The name is joined on without a separator, so FProjectDirectory has to end with one.
        const std::string executable = FProjectDirectory + GetEffectiveVariableValueInActiveConfig(CV_OUTPUT_EXE_NAME);
        if (!IsFile(executable)) {
            AddLogMessage("Error: EXE not found, cannot run. Maybe you should build it first?");
        } else {
            // Only the run thread ends here; unlike for a build, the host and its loaded library
            // may stay, because no library file is replaced.
            StopAndTerminateRunThread();
            TBuilder builder;
            SetupScriptObject(builder);
            builder.SetOnAddProcessOutputLine(FOnAddProcessOutputLine);
            builder.SetIsDummyTarget(true);
            ran = builder.RunScriptFromFile("RunEXE.script");
        }
    } catch (...) {
        RaiseBuildEvent(OnBuildEnd, "");
        throw;
    }
    RaiseBuildEvent(OnBuildEnd, "");
    return ran;
}

// Runs MinifyShader.script on a shader of the project and returns whether it succeeded. Both names
// are relative to the project directory, which SetupScriptObject makes the work directory.
bool TEngine::MinifyShader(const std::string& ASourceShader, const std::string& ADestinationShader,
                           const std::string& /*ASourceShaderConfig*/)
{
    TBuilder builder;
    std::string source = ASourceShader;
    // A .h source is minifier output, so it is first turned back into plain shader text in a
    // temporary file, and the script gets that file instead. The extension is compared in lower
    // case, so "Intro.H" takes this path too. The null argument says that the renamings are not
    // wanted here.
    if (LowerCase(ExtractFileExt(ASourceShader)) == ".h") {
        TStringLines header = LoadLinesFromFile(FProjectDirectory + ASourceShader);
        std::string plain;
        ShaderMinifierHToPlainString(header, plain, nullptr);
        SaveStringToFileAtomically(FProjectDirectory + SHADER_FOR_MINIFYING, plain);
        source = SHADER_FOR_MINIFYING;
    }
    SetupScriptObject(builder);
    builder.SetVariable(BV_SOURCE_FILE, source, 0);
    builder.SetVariable(BV_DESTINATION_FILE, ADestinationShader, 0);
    builder.SetOnAddProcessOutputLine(FOnAddProcessOutputLine);
    return builder.RunScriptFromFile("MinifyShader.script");
}

// Minifies the shader inherited from the parent configuration and makes the active configuration
// use the result. It returns false, with the configuration untouched, if there is no inherited
// shader, the overwrite is not confirmed or the minifier fails.
bool TEngine::MinifyShaderFromParent(const TConfirmOverwriteEvent& AConfirmOverwrite)
{
    std::string parentShader;
    std::string parentConfig;
    GetConfigVariableInheritedValueAndConfig(CV_SHADER_FILE, parentShader, parentConfig);
    if (parentShader.empty())
        return false;
    // The folder and the extension are dropped, so "shaders/main.glsl" becomes "main_minified.h"
    // directly in the project directory.
    const std::string minified = ChangeFileExt(fs::path(parentShader).filename().string(), "") + "_minified.h";
    // Without a callback an existing file counts as not confirmed and is kept.
    if (fs::exists(FProjectDirectory + minified) && !(AConfirmOverwrite && AConfirmOverwrite(minified, parentShader)))
        return false;
    if (!MinifyShader(parentShader, minified, parentConfig))
        return false;
    // Has to come before the remapping, which reads the header's name back from the active
    // configuration.
    SetVariableValueInActiveConfig(CV_SHADER_FILE, minified);
    RemapUniformsFromMinifiedShader(parentConfig);
    RefreshShaderFileName();
    return true;
}

// The minifier may rename uniforms, so the names the engine looks up must follow. The old names
// come from the source shader's configuration, the new ones from the renamings in the minified
// header, and the results go into the active configuration.
void TEngine::RemapUniformsFromMinifiedShader(const std::string& ASourceShaderConfig)
{
    const std::string header = GetEffectiveVariableValueInActiveConfig(CV_SHADER_FILE);
    if (LowerCase(ExtractFileExt(header)) != ".h")
        throw Exception("RemapUniformsFromMinifiedShader: not a .h file!?");
    TStringLines lines = LoadLinesFromFile(FProjectDirectory + header);
    std::string plain;
    TStringLines renamings;
    ShaderMinifierHToPlainString(lines, plain, &renamings);

    for (const char* variable : {CV_TIME_UNIFORM_NAME, CV_RESOLUTION_UNIFORM_NAME, CV_TEXTS_UNIFORM_NAME}) {
        std::string oldName = GetEffectiveVariableValueInConfig(ASourceShaderConfig, variable);
        // The configured name may stand in single quotes while the renamings are compared without
        // them: 'time' is looked up as time.
        oldName.erase(std::remove(oldName.begin(), oldName.end(), '\''), oldName.end());
        std::string newName;
        for (const auto& entry : renamings) {
            std::string name;
            std::string value;
            SplitStringInTwo(entry, "=", name, value);
            // An entry such as "time=a" gives the new name a. The first match wins, and an empty
            // old name matches nothing.
            if (!oldName.empty() && SameText(name, oldName)) {
                newName = value;
                break;
            }
        }
        // A uniform with no renaming gets no value of its own here, so what the active
        // configuration already yields for it stays in force.
        if (!newName.empty())
            SetVariableValueInActiveConfig(variable, newName);
    }
}
