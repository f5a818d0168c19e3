#pragma once

#include "Script/UScriptRunner.h"

#include <string>

enum TReason { RToGetAVariableValue, RToSetAVariableValue };

// Reads one variable of a configuration or project file (its effective value, or the
// value it inherits and from which file) and writes one variable back into the file.
class TConfig : public TScriptRunner {
public:
    TConfig();

    void SetFileName(const std::string& AValue);
    const std::string& GetFileName() const { return FFileName; }

    void GetVariableValueAndItsInheritedValue(const std::string& AVariableName, std::string& AFoundValue,
                                              std::string& AFoundInScript, std::string& AInheritedValue,
                                              std::string& AInheritedValueScript,
                                              bool ARunAllIncludedScriptsCompletelyToGetFinalEffectiveValue);
    void GetVariableValue(const std::string& AVariableName, std::string& AFoundValue, std::string& AFoundInScript,
                          bool ARunAllIncludedScriptsCompletelyToGetFinalEffectiveValue);
    void SetVariableValue(const std::string& AVariableName, const std::string& AVariableValue);
    void SetVariableValue_Internal(const std::string& AVariableName, const std::string& AVariableValue,
                                   int32_t AIncludeDepth);

protected:
    bool HandleBuildTarget(const std::string& AScriptFileName, const std::string& ATargetName,
                           const std::string& ATargetCommand) override;
    bool HandleVariable(const std::string& AScriptFileName, std::string& AVariableName, std::string& AVariableValue,
                        TThingsThatCanBeDoneToAVariableInAVariableHandlerMethod& AWhatToDoWithThisVariable) override;

private:
    std::string FFileName;
    TReason FWhyIAmGoingThroughThisScript = RToGetAVariableValue;
    std::string FVariableNameToFind;
    std::string FVariableValueToSet;
    std::string FNextToLastEncounteredVariableValue;
    std::string FNextToLastEncounteredVariableInScript;
    std::string FLastEncounteredVariableValue;
    std::string FLastEncounteredVariableInScript;
    bool FAcceptVariablesInIncludedScripts = false;
    bool FRemoveEmptyVariablesIfThereIsAnInheritedValue = true;
    bool FStopProcessingScriptsAtFirstEncounterThatMatches_ALL_CRITERIA_InParticularTheInheritanceStatusThingy = false;
};

// The file-name part of a path (no folder).
std::string ExtractFileName(const std::string& APath);
