#pragma once

// The make-like script interpreter shared by build scripts, configuration files and
// project files. Subclasses give meaning to assignments and target commands through
// the two hooks.

#include "Common/USharedTypes.h"
#include "Common/UTextFiles.h"
#include "Script/UScriptVariables.h"

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>

enum TThingsThatCanBeDoneToAVariableInAVariableHandlerMethod { DoNothing, DoChange, DoDelete };

// Includes nested deeper than this end the script with an error (a file including itself).
inline constexpr int32_t MAX_INCLUDE_DEPTH = 64;

class TScriptRunner {
public:
    TScriptRunner();
    virtual ~TScriptRunner();
    TScriptRunner(const TScriptRunner&) = delete;
    TScriptRunner& operator=(const TScriptRunner&) = delete;

    void SetOnAddProcessOutputLine(TAddProcessOutputLineEvent AValue);
    // Include names are appended to this folder as they stand, so it ends in a delimiter.
    void SetWorkDirectory(const std::string& AValue);
    const std::string& GetWorkDirectory() const { return FWorkDirectory; }
    void SetError(const std::string& AError);
    const std::string& GetError() const { return FError; }
    // A target counts as built even when its file does not exist after its commands.
    void SetIsDummyTarget(bool AValue) { FIsDummyTarget = AValue; }

    void AddProcessOutput(const std::string& AString, int32_t AIndentLevel);
    void SetVariable(const std::string& AVariableName, const std::string& AVariableValueExpression,
                     int32_t AIncludeDepth);
    std::string GetVariable(const std::string& AVariableName) const;
    const TVariableStore& GetVariables() const { return FVariables; }

    // Interprets the lines; true when the whole text ran without error or stop. Hooks
    // may rewrite AScript (DoChange, DoDelete); the caller may save it afterwards.
    bool RunScript(const std::string& AScriptFileName, TStringLines& AScript, int32_t AIncludeDepth);
    bool RunScriptFromFile_Internal(const std::string& AFileName, int32_t AIncludeDepth);
    // Top-level entry: runs in the work folder, framed by start and end banners.
    bool RunScriptFromFile(const std::string& AFileName);

    // Runs a program with its output captured into the log; returns its exit code.
    int32_t Exec(const std::string& AFilePath, const std::string& AParams);

protected:
    // Runs ARun in the work folder (when one is set), framed by the start and end banners
    // of AFileName; the folder is restored on every path.
    bool RunInWorkFolderWithBanners(const std::string& AFileName, const std::function<bool()>& ARun);

    // The lines of a script file (the top one or an included one); reads the file.
    virtual TStringLines LoadScriptLines(const std::string& AFileName);

    virtual bool HandleBuildTarget(const std::string& AScriptFileName, const std::string& ATargetName,
                                   const std::string& ATargetCommand) = 0;
    virtual bool HandleVariable(const std::string& AScriptFileName, std::string& AVariableName,
                                std::string& AVariableValue,
                                TThingsThatCanBeDoneToAVariableInAVariableHandlerMethod& AWhatToDoWithThisVariable) = 0;

    std::string FError;
    TVariableStore FVariables;
    TAddProcessOutputLineEvent FOnAddProcessOutputLine;
    std::string FWorkDirectory;
    bool FIsDummyTarget = false;

private:
    bool ProcessInclude(const std::string& AScriptFileName, const std::string& ALine, int32_t ALineNumber,
                        int32_t AIncludeDepth);
    bool ProcessTarget(const std::string& AScriptFileName, const std::string& ALine, int32_t ALineNumber,
                       TStringLines& AScript, size_t& AIndex, int32_t AIncludeDepth);
};

// "YYYY-MM-DD hh:mm:ss" in local time, as the script banners show it.
std::string FormatBannerDateTime(std::time_t AMoment);
// "hh:nn:ss" of an elapsed time, hours counted modulo 24.
std::string FormatBannerDuration(double ASeconds);
