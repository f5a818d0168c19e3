/*
 * Opens, creates and copies projects, and reads and writes the variables of their project and
 * configuration files. Each variable access builds a short-lived TConfig, joins it to the pending
 * change batch and points it at a file, so values come from the current text; the active and
 * parent configuration names are the exception and are kept in the engine. LoadProject must set
 * the directory and file name before it reads the active configuration, because project reads go
 * through those two fields. SetActiveConfig then stores the name, looks up the parent and
 * refreshes the shader and audio state. FChangeBatch is the shared link that makes separate calls
 * see and extend the same unsaved changes.
 */
#include "UEngine.h"

#include "Common/UExceptions.h"
#include "Common/UFileChangeSet.h"
#include "Common/UFileSystem.h"
#include "Common/UStringHelpers.h"
#include "Engine/UConfig.h"
#include "Engine/UVariableNames.h"
#include "Platform/PlatformFiles.h"
#include "Runtime/UPreviewHost.h"
#include "Runtime/URunThread.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

// ---- Free functions ---------------------------------------------------------------------

// ---- Construction and events -------------------------------------------------------------

TEngine::TEngine() = default;

// Defined here and not in the header because destroying the FPreviewHost unique_ptr needs the
// complete TPreviewHost type.
TEngine::~TEngine()
{
    // Destructors are noexcept by default, so an exception escaping from the shutdown would end
    // the program through std::terminate.
    try {
        StopAndUnloadDLLs();
    } catch (...) {
        // Shutting down: nothing left to report to.
    }
}

void TEngine::SetOnAddProcessOutputLine(TAddProcessOutputLineEvent AValue)
{
    FOnAddProcessOutputLine = std::move(AValue);
}

void TEngine::SetOnShaderErrors(TShaderErrorsEvent AValue)
{
    FOnShaderErrors = std::move(AValue);
}

void TEngine::AddLogMessage(const std::string& AMessage)
{
    // Calling an empty std::function throws std::bad_function_call, so without a listener the
    // message is dropped.
    if (FOnAddProcessOutputLine)
        FOnAddProcessOutputLine(AMessage, 0);
}

void TEngine::RaiseBuildEvent(const TBuildEvent& AEvent, const std::string& ADescription)
{
    // An event nobody assigned is skipped, which lets callers raise events without testing them
    // first.
    if (AEvent)
        AEvent(*this, ADescription);
}

void TEngine::SetProgramPath(const std::string& AValue)
{
    FProgramPath = AValue;
}

void TEngine::SetProjectFile(const std::string& AValue)
{
    FProjectFile = AValue;
}

void TEngine::SetKeepAudio(bool AValue)
{
    FKeepAudio = AValue;
}

void TEngine::SetVisualsWindowHandle(uintptr_t AValue)
{
    FVisualsWindowHandle = AValue;
}

bool TEngine::GetAutoRebuild()
{
    // Rebuilding is on unless the project says exactly "0": a missing or empty variable gives "",
    // which differs from "0" and returns true.
    return GetProjectVariableValue(PREFS_AUTOREBUILD_DLLS) != "0";
}

// ---- Project lifecycle -------------------------------------------------------------------

void CheckLooksLikeProjectFile(const std::string& AProjectFile)
{
    // The checks run from cheap to costly: the size comes from the file system, and the content is
    // loaded only once the size is known to be acceptable.
    std::error_code error;
    const auto size = fs::file_size(AProjectFile, error);
    // Must be tested before the size: on failure file_size returns the largest uintmax_t, which
    // would otherwise be reported as an oversized file.
    if (error)
        throw EFOpenError("Cannot open the project file \"" + AProjectFile + "\": " + error.message());
    // The limit itself is allowed: 1048576 bytes pass, 1048577 are refused.
    if (size > MAX_PROJECT_FILE_SIZE)
        throw Exception("The file \"" + AProjectFile + "\" is not a project file: it holds " + std::to_string(size) +
                        " bytes, and a project file is a few lines of settings (at most " +
                        std::to_string(MAX_PROJECT_FILE_SIZE) + " bytes).");
    const std::string text = LoadFileToString(AProjectFile);
    // A zero byte is the sign of binary content. UTF-16 text is refused too, since its ASCII
    // characters contain zero bytes.
    if (text.find('\0') != std::string::npos)
        throw Exception("The file \"" + AProjectFile + "\" is not a project file: it is not text.");
    // A file holding nothing but whitespace counts as empty.
    if (Trim(text).empty())
        throw Exception("The project file \"" + AProjectFile + "\" is empty.");
}

bool TEngine::LoadProject(const std::string& AProjectFile)
{
    // Made absolute so that a bare file name still has a parent folder, which becomes the project
    // directory.
    const fs::path path = fs::absolute(AProjectFile);
    std::error_code error;
    if (!fs::is_regular_file(path, error)) {
        SetProjectFile(path.filename().string());
        FProjectDirectory = ForceProjectDirectoryFormat(path.parent_path().string());
        return false;
    }
    // Checked before anything of the open project changes.
    CheckLooksLikeProjectFile(path.string());
    SetProjectFile(path.filename().string());
    FProjectDirectory = ForceProjectDirectoryFormat(path.parent_path().string());
    // Reads from the file named just above, so it has to follow both assignments.
    SetActiveConfig(GetProjectVariableValue(PV_ACTIVE_CONFIG));
    return true;
}

bool TEngine::NewProject(const std::string& ATemplate)
{
    // Copies a template folder to a fresh location, renames the project file in the copy and opens
    // it. Failures raise, so the result is true whenever the method returns.
    AddLogMessage("New project");
    std::string destination;
    std::string projectFile;
    GetNewTempProjNameAndDir("MyProject", PROJECT_FILE_EXTENSION, destination, projectFile);
    // The trailing delimiter matters: file and folder names are appended to these directory
    // strings directly.
    const std::string source = FProgramPath + "Templates" + Platform::PathDelimiter + ATemplate + Platform::PathDelimiter;
    std::error_code error;
    if (!fs::is_directory(source, error))
        throw Exception("Template directory " + source + " not found. Application installation broken?");
    AddLogMessage("New project " + projectFile + " in " + destination);
    AddLogMessage("Copying files from " + source + " to " + destination);
    if (!CopyTreeKeepingFileTimes(source, destination))
        throw Exception("Failed to copy files from template directory " + source + " to new project " + destination);
    // The copy still carries the template's fixed project file name; it needs its own name before
    // LoadProject can find it.
    fs::rename(destination + TEMPLATE_PROJECT_FILE_NAME, destination + projectFile, error);
    if (error)
        throw Exception("Failed to rename project file to " + projectFile);
    LoadProject(destination + projectFile);
    return true;
}

bool TEngine::SaveProjectAs(const std::string& ANewParentDir, const std::string& ANewName)
{
    // Works on the cleaned name, so a name made up entirely of characters that get removed is
    // caught as empty here.
    const std::string name = SanitizeFileName(ANewName);
    if (name.empty())
        throw Exception("Cannot move project to an empty name!");
    // Catches a name that is only an extension, such as ".introforger", which would leave the
    // project without a base name.
    if (ChangeFileExt(name, "").empty())
        throw Exception("Bad name for a project: " + name + ".");
    const std::string projectFile = ChangeFileExt(name, PROJECT_FILE_EXTENSION);

    std::error_code error;
    if (!fs::is_directory(ANewParentDir, error))
        throw Exception("Cannot move project to " + ANewParentDir + ", directory does not exist.");
    const std::string parent = ForceProjectDirectoryFormat(ANewParentDir);
    if (!Platform::IsWritableFolder(parent))
        throw Exception("Cannot move project to " + parent + name + ", directory is not writable.");
    // The project folder carries the extension as well: "Demo" under the parent folder gives a
    // folder "Demo.introforger" containing the file "Demo.introforger".
    const std::string destination = ForceProjectDirectoryFormat(parent + projectFile);
    if (fs::exists(destination, error))
        throw Exception("Cannot move project to " + destination + ", already exists.");

    // The refusals above all come before this copy, so a bad name, an unwritable parent or an
    // existing target creates no project folder.
    if (!CopyTreeKeepingFileTimes(ForceProjectDirectoryFormat(FProjectDirectory), destination))
        throw Exception("Failed to copy the project from " + FProjectDirectory + " to " + destination);
    // Only the copy's project file is renamed, and the step is skipped when the name stays the
    // same. The project it was copied from keeps its files.
    if (projectFile != FProjectFile) {
        fs::rename(destination + FProjectFile, destination + projectFile, error);
        if (error)
            throw Exception("Failed to rename project file to " + projectFile + ": " + error.message());
    }
    // From here on the engine works on the copy.
    LoadProject(destination + projectFile);
    return true;
}

// ---- Configurations ----------------------------------------------------------------------

std::string TEngine::GetProjectVariableValue(const std::string& AVariableName)
{
    TConfig config;
    // Without this the read would miss values set earlier in a batch that is still open.
    JoinChangeBatch(config);
    config.SetWorkDirectory(FProjectDirectory);
    config.SetFileName(FProjectFile);
    std::string value;
    std::string file;
    // The last argument runs included scripts to their end, so a later assignment can override an
    // earlier one. The supplying file's name is not needed here.
    config.GetVariableValue(AVariableName, value, file, true);
    return value;
}

void TEngine::SetProjectVariableValue(const std::string& AVariableName, const std::string& AVariableValue)
{
    TConfig config;
    JoinChangeBatch(config);
    config.SetWorkDirectory(FProjectDirectory);
    config.SetFileName(FProjectFile);
    config.SetVariableValue(AVariableName, AVariableValue);
}

std::string TEngine::GetEffectiveVariableValueInConfig(const std::string& AConfigFile,
                                                       const std::string& AVariableName)
{
    std::string value;
    std::string file;
    GetEffectiveVariableValueInConfigEx(AConfigFile, AVariableName, value, file);
    return value;
}

void TEngine::CheckConfigNamed(const std::string& AConfigFile) const
{
    // Stops an empty name early with a message pointing at the project setting, before a script
    // object is set up for it.
    if (AConfigFile.empty())
        throw Exception("No configuration file is named: the project file \"" + FProjectDirectory + FProjectFile +
                        "\" names no active configuration (" + PV_ACTIVE_CONFIG + " is missing or empty).");
}

std::string TEngine::GetVariableValueInConfig_NO_INCLUDE(const std::string& AConfigFile,
                                                         const std::string& AVariableName)
{
    CheckConfigNamed(AConfigFile);
    TConfig config;
    JoinChangeBatch(config);
    SetupScriptObject(config);
    config.SetFileName(AConfigFile);
    std::string value;
    std::string file;
    config.GetVariableValue(AVariableName, value, file, false);
    // A value supplied by an included file is treated as not set: if Child.config includes
    // Base.config and the value comes from there, file is "Base.config" and the result is empty.
    // The comparison uses bare file names, so AConfigFile may include a folder.
    return file == ExtractFileName(AConfigFile) ? value : std::string();
}

void TEngine::SetVariableValueInConfig(const std::string& AConfigFile, const std::string& AVariableName,
                                       const std::string& AVariableValue)
{
    CheckConfigNamed(AConfigFile);
    TConfig config;
    JoinChangeBatch(config);
    SetupScriptObject(config);
    config.SetFileName(AConfigFile);
    config.SetVariableValue(AVariableName, AVariableValue);
}

void TEngine::SetVariableValuesInConfig(const std::string& AConfigFile, const TVariableAssignments& AAssignments)
{
    // Each set below works on the text left pending by the one before it, so a name listed twice
    // ends with its later value. An exception skips Commit, and the batch's destructor drops the
    // changes.
    TChangeBatch batch(*this);
    for (const auto& [name, value] : AAssignments)
        SetVariableValueInConfig(AConfigFile, name, value);
    batch.Commit();
}

TEngine::TChangeBatch::TChangeBatch(TEngine& AEngine) : FEngine(AEngine)
{
    // Only the outermost batch creates and owns a change set. An inner one finds FChangeBatch
    // taken and keeps FChanges null, which the other two methods use to tell the cases apart.
    if (FEngine.FChangeBatch == nullptr) {
        FChanges = std::make_unique<TFileChangeSet>();
        FEngine.FChangeBatch = FChanges.get();
    }
}

TEngine::TChangeBatch::~TChangeBatch()
{
    // The owner clears the engine's raw pointer before the change set is destroyed with the
    // members, or later reads would use freed memory. An inner batch must leave the pointer alone,
    // as the outer one is still collecting.
    if (FChanges)
        FEngine.FChangeBatch = nullptr;
}

void TEngine::TChangeBatch::Commit()
{
    // Does nothing for an inner batch. The engine stays joined to the change set after a commit,
    // until the owning batch is destroyed.
    if (FChanges)
        FChanges->Commit();
}

void TEngine::JoinChangeBatch(TConfig& AConfig) const
{
    // Passes null when no batch is open, which makes the TConfig work on the file directly.
    AConfig.SetChangeSet(FChangeBatch);
}

std::string TEngine::GetActiveConfig()
{
    // Filled on first use. An empty result is not remembered, so the project file is asked again
    // on the next call.
    if (FActiveConfig.empty())
        FActiveConfig = GetProjectVariableValue(PV_ACTIVE_CONFIG);
    return FActiveConfig;
}

void TEngine::SetActiveConfig(const std::string& AValue)
{
    if (AValue == FActiveConfig)
        return;
    FActiveConfig = AValue;
    SetProjectVariableValue(PV_ACTIVE_CONFIG, AValue);
    if (AValue.empty()) {
        // Nothing to read yet; what needs a configuration says that none is named.
        FParentConfig.clear();
        return;
    }
    // The parent has to be assigned in the configuration file itself; one that comes from an
    // included file leaves FParentConfig empty.
    FParentConfig = GetVariableValueInConfig_NO_INCLUDE(FActiveConfig, CV_PARENT_CONFIG);
    RefreshShaderFileName();
    RefreshAudioThings();
}

std::string TEngine::GetEffectiveVariableValueInActiveConfig(const std::string& AVariableName)
{
    return GetEffectiveVariableValueInConfig(GetActiveConfig(), AVariableName);
}

void TEngine::GetEffectiveVariableValueInConfigEx(const std::string& AConfigFile, const std::string& AVariableName,
                                                  std::string& AFoundValue, std::string& AFoundInScript)
{
    CheckConfigNamed(AConfigFile);
    TConfig config;
    JoinChangeBatch(config);
    SetupScriptObject(config);
    config.SetFileName(AConfigFile);
    config.GetVariableValue(AVariableName, AFoundValue, AFoundInScript, true);
}

void TEngine::GetEffectiveVariableValueInActiveConfigEx(const std::string& AVariableName, std::string& AFoundValue,
                                                        std::string& AFoundInScript)
{
    // Takes the active configuration's name from the project file or its pending text, not from
    // FActiveConfig.
    GetEffectiveVariableValueInConfigEx(GetProjectVariableValue(PV_ACTIVE_CONFIG), AVariableName, AFoundValue,
                                        AFoundInScript);
}

std::string TEngine::GetConfigNameOfEffectiveValueForVariable(const std::string& AVariableName)
{
    std::string value;
    std::string file;
    GetEffectiveVariableValueInActiveConfigEx(AVariableName, value, file);
    return file;
}

void TEngine::GetConfigVariableInheritedValueAndConfig(const std::string& AVariableName,
                                                       std::string& AInheritedValue,
                                                       std::string& AInheritedValueConfig)
{
    // GetActiveConfig may still be empty after asking the project file, so this raises before a
    // script is prepared.
    CheckConfigNamed(GetActiveConfig());
    TConfig config;
    JoinChangeBatch(config);
    SetupScriptObject(config);
    config.SetFileName(GetActiveConfig());
    std::string value;
    std::string file;
    // The variable's own value and file are required outputs but are discarded; the inherited pair
    // goes straight to the caller.
    config.GetVariableValueAndItsInheritedValue(AVariableName, value, file, AInheritedValue, AInheritedValueConfig,
                                                true);
}

std::string TEngine::ConfigVariableInheritedValue(const std::string& AVariableName)
{
    std::string value;
    std::string config;
    GetConfigVariableInheritedValueAndConfig(AVariableName, value, config);
    return value;
}

bool TEngine::ConfigVariableHasInheritedValue(const std::string& AVariableName)
{
    // An inherited value that is itself empty counts as none.
    return !ConfigVariableInheritedValue(AVariableName).empty();
}

void TEngine::SetVariableValueInActiveConfig(const std::string& AVariableName, const std::string& AVariableValue)
{
    SetVariableValueInConfig(GetActiveConfig(), AVariableName, AVariableValue);
}

void TEngine::GetConfigFileList(TStringLines& AList)
{
    std::error_code error;
    // Names are appended to AList without clearing it, in whatever order the file system gives. A
    // folder that cannot be opened sets error and ends the loop at once, adding nothing.
    for (auto entry = fs::directory_iterator(FProjectDirectory, error); !error && entry != fs::directory_iterator();
         entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        // The size test keeps the subtraction from wrapping and excludes a file called just
        // ".config" (7 characters); "a.config" has 8 and matches from position 1. Case matters.
        if (entry->is_regular_file() && name.size() > 7 && name.compare(name.size() - 7, 7, ".config") == 0)
            AList.push_back(name);
    }
}

std::vector<TEngine::TConfigRootPath> TEngine::GetConfigRootPaths()
{
    TStringLines configs;
    GetConfigFileList(configs);
    std::vector<TConfigRootPath> result;
    for (const std::string& config : configs) {
        // The try sits inside the loop so that one broken parent chain costs only its own entry.
        try {
            result.push_back({config, GetConfigRootPath(config), ""});
        } catch (const std::exception& problem) {
            result.push_back({config, config, problem.what()});
        }
    }
    return result;
}

std::string TEngine::GetConfigRootPath(const std::string& AConfig)
{
    std::error_code error;
    // Starts with the configuration itself, so one that names itself as parent is detected on the
    // first turn.
    TStringLines seen = {AConfig};
    std::string result = AConfig;
    std::string current = AConfig;
    // Each turn returns, raises or adds an unseen name to seen, so a cycle cannot keep the loop
    // running. If A.config has parent B.config and that has parent C.config, result grows from
    // "A.config" to "B.config\A.config" to "C.config\B.config\A.config".
    for (;;) {
        TConfig config;
        JoinChangeBatch(config);
        // Includes the configuration meets resolve against the project folder.
        config.SetWorkDirectory(FProjectDirectory);
        config.SetFileName(FProjectDirectory + current);
        std::string value;
        std::string foundIn;
        config.GetVariableValue(CV_PARENT_CONFIG, value, foundIn, false);
        // Tested before the empty value below, so even an empty assignment in an included file
        // raises instead of passing for the top of the chain.
        if (!foundIn.empty() && foundIn != ExtractFileName(current))
            throw Exception("Configuration " + AConfig + ": the " + CV_PARENT_CONFIG + " of " + current +
                            " is assigned in " + foundIn + ", not in " + current + " itself.");
        // No parent means current is the topmost ancestor and the path is complete.
        if (value.empty())
            return result;
        // A folder in the parent's name is dropped: parents are looked up in the project folder,
        // and seen compares bare names.
        const std::string parent = ExtractFileName(value);
        if (!fs::is_regular_file(FProjectDirectory + parent, error))
            throw Exception("Configuration " + AConfig + ": its parent configuration " + parent + ", named in " +
                            current + ", does not exist.");
        if (std::find(seen.begin(), seen.end(), parent) != seen.end())
            throw Exception("Cyclic/recursive parent path detected for " + AConfig + ", " + current +
                            " was already in the parent path!");
        seen.push_back(parent);
        result = parent + "\\" + result;
        current = parent;
    }
}
