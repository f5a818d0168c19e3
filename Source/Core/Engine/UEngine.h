#pragma once

// The one engine of the studio: the open project, its configurations, the build, run and
// minify commands, and (with the preview runtime) playback and shader reload. Used from
// the UI thread only; its events are raised synchronously on the calling thread.

#include "Common/USharedTypes.h"
#include "Common/UTextFiles.h"

#include <cstdint>
#include <functional>
#include <string>

class TEngine;
class TScriptRunner;

using TBuildEvent = std::function<void(TEngine& ASender, const std::string& ADescription)>;
using TShaderErrorsEvent =
    std::function<void(TEngine& ASender, const std::string& AFileName, const TStringLines& AErrors)>;

// Name of the project file inside every template folder.
inline constexpr const char* TEMPLATE_PROJECT_FILE_NAME = "MyProject.introforger";
inline constexpr const char* PROJECT_FILE_EXTENSION = ".introforger";

// File names of the two testing libraries in the project folder.
std::string AudioTestingLibraryFileName();
std::string VisualsTestingLibraryFileName();

class TEngine {
public:
    TEngine();
    virtual ~TEngine();
    TEngine(const TEngine&) = delete;
    TEngine& operator=(const TEngine&) = delete;

    // Events. OnBuildStart, OnBuildEnd and OnPlaybackStateChanged are assigned directly.
    TBuildEvent OnBuildStart;
    TBuildEvent OnBuildEnd;
    TBuildEvent OnPlaybackStateChanged;
    void SetOnAddProcessOutputLine(TAddProcessOutputLineEvent AValue);
    void SetOnShaderErrors(TShaderErrorsEvent AValue);
    void AddLogMessage(const std::string& AMessage);

    void SetProgramPath(const std::string& AValue);
    void SetProjectFile(const std::string& AValue);
    void SetKeepAudio(bool AValue);
    void SetVisualsWindowHandle(uintptr_t AValue);
    void SetTimeDivider(float AValue);

    const std::string& GetProgramPath() const { return FProgramPath; }
    const std::string& GetProjectDirectory() const { return FProjectDirectory; }
    const std::string& GetProjectFile() const { return FProjectFile; }
    const std::string& GetShaderSourceFileName() const { return FShaderSourceFileName; }
    float GetTimeDivider() const { return FTimeDivider; }
    bool GetKeepAudio() const { return FKeepAudio; }
    bool GetRunning() const { return FRunning; }
    int32_t GetAudioDelayLength() const { return FAudioDelayLength; }
    bool GetAutoRebuild();

    // Project lifecycle.
    bool LoadProject(const std::string& AProjectFile);
    bool NewProject(const std::string& ATemplate);
    bool SaveProjectAs(const std::string& ANewParentDir, const std::string& ANewName);

    // Project and configuration variables.
    std::string GetProjectVariableValue(const std::string& AVariableName);
    void SetProjectVariableValue(const std::string& AVariableName, const std::string& AVariableValue);
    std::string GetEffectiveVariableValueInConfig(const std::string& AConfigFile, const std::string& AVariableName);
    std::string GetVariableValueInConfig_NO_INCLUDE(const std::string& AConfigFile, const std::string& AVariableName);
    void SetVariableValueInConfig(const std::string& AConfigFile, const std::string& AVariableName,
                                  const std::string& AVariableValue);
    std::string GetActiveConfig();
    void SetActiveConfig(const std::string& AValue);
    const std::string& GetParentConfig() const { return FParentConfig; }
    std::string GetEffectiveVariableValueInActiveConfig(const std::string& AVariableName);
    // Effective value of a variable in a configuration and the file name that supplies it
    // (empty when none does).
    void GetEffectiveVariableValueInConfigEx(const std::string& AConfigFile, const std::string& AVariableName,
                                             std::string& AFoundValue, std::string& AFoundInScript);
    void GetEffectiveVariableValueInActiveConfigEx(const std::string& AVariableName, std::string& AFoundValue,
                                                   std::string& AFoundInScript);
    std::string GetConfigNameOfEffectiveValueForVariable(const std::string& AVariableName);
    void GetConfigVariableInheritedValueAndConfig(const std::string& AVariableName, std::string& AInheritedValue,
                                                  std::string& AInheritedValueConfig);
    std::string ConfigVariableInheritedValue(const std::string& AVariableName);
    bool ConfigVariableHasInheritedValue(const std::string& AVariableName);
    void SetVariableValueInActiveConfig(const std::string& AVariableName, const std::string& AVariableValue);
    void GetConfigFileList(TStringLines& AList);
    std::string GetConfigRootPath(const std::string& AConfig);

    // Build orchestration.
    void RebuildDLLs();
    void RebuildEXE();
    // True when the final executable existed and its run script ran to its end.
    bool RunEXE();
    bool MinifyShader(const std::string& ASourceShader, const std::string& ADestinationShader,
                      const std::string& ASourceShaderConfig);
    // Minifies the shader the active configuration inherits into "<name>_minified.h",
    // switches the active configuration to it and carries the renamed uniforms over.
    // AConfirmOverwrite(minified name, parent shader) decides whether an existing minified
    // file may be replaced. False when there was nothing to minify, the user declined, or
    // the minify script failed.
    using TConfirmOverwriteEvent =
        std::function<bool(const std::string& AMinifiedShader, const std::string& AParentShader)>;
    bool MinifyShaderFromParent(const TConfirmOverwriteEvent& AConfirmOverwrite);
    std::string GetBuildVariableScriptRows();
    void SetupScriptObject(TScriptRunner& AScript);

    // Shader file bookkeeping.
    void RefreshShaderFileName();
    void RemapUniformsFromMinifiedShader(const std::string& ASourceShaderConfig);

    // Playback and the testing libraries.
    void RefreshAudioThings();
    bool CheckAudioReady();
    void StopAndTerminateRunThread();
    void StopAndUnloadDLLs();

private:
    void RaiseBuildEvent(const TBuildEvent& AEvent, const std::string& ADescription);
    void RunTemporaryBuildScript(const std::string& ADescription, const std::string& AScriptFileName,
                                 const std::string& AScriptText);

    TAddProcessOutputLineEvent FOnAddProcessOutputLine;
    TShaderErrorsEvent FOnShaderErrors;
    std::string FProjectDirectory;
    std::string FProjectFile;
    std::string FActiveConfig;
    std::string FParentConfig;
    std::string FProgramPath;
    float FTimeDivider = 0;
    uintptr_t FVisualsWindowHandle = 0;
    bool FRunning = false;
    int32_t FAudioDelayLength = 0;
    bool FKeepAudio = false;
    std::string FShaderSourceFileName;
    std::string FLastLoadedShaderSourceFileName;
};

// Path helpers of the project folder form: folders end in the platform's delimiter.
std::string ForceProjectDirectoryFormat(const std::string& ADir);
std::string RemoveTrailingBackslash(const std::string& AString);
void GetNewTempProjNameAndDir(const std::string& APrefix, const std::string& APostfix, std::string& ADir,
                              std::string& AProjName);
std::string SanitizeFileName(const std::string& AName);
// Writes the text exactly, with no line break added; a failure raises an error.
void SaveString(const std::string& AString, const std::string& AFileName);
