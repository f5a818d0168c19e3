#pragma once

#include "Script/UScriptRunner.h"

#include <string>

class TFileChangeSet;

enum TReason { RToGetAVariableValue, RToSetAVariableValue };

// Reads one variable of a configuration or project file (its effective value, or the
// value it inherits and from which file) and writes one variable back into the file.
class TConfig : public TScriptRunner {
public:
    TConfig();

    void SetFileName(const std::string& AValue);
    // With a change set, SetVariableValue reads the file's pending text from it and leaves
    // the new text there for the caller's Commit instead of writing the file.
    void SetChangeSet(TFileChangeSet* AValue) { FChangeSet = AValue; }
    const std::string& GetFileName() const { return FFileName; }

    void GetVariableValueAndItsInheritedValue(const std::string& AVariableName, std::string& AFoundValue,
                                              std::string& AFoundInScript, std::string& AInheritedValue,
                                              std::string& AInheritedValueScript,
                                              bool ARunAllIncludedScriptsCompletelyToGetFinalEffectiveValue);
    void GetVariableValue(const std::string& AVariableName, std::string& AFoundValue, std::string& AFoundInScript,
                          bool ARunAllIncludedScriptsCompletelyToGetFinalEffectiveValue);
    // Writes the value into the file (or the change set); the file is written only when its
    // text changes. A value the file cannot hold raises (see CheckVariableValueCanBeWritten)
    // and leaves the file as it was.
    void SetVariableValue(const std::string& AVariableName, const std::string& AVariableValue);
    void SetVariableValue_Internal(const std::string& AVariableName, const std::string& AVariableValue,
                                   int32_t AIncludeDepth);

protected:
    TStringLines LoadScriptLines(const std::string& AFileName) override;
    bool HandleBuildTarget(const std::string& AScriptFileName, const std::string& ATargetName,
                           const std::string& ATargetCommand) override;
    bool HandleVariable(const std::string& AScriptFileName, std::string& AVariableName, std::string& AVariableValue,
                        TThingsThatCanBeDoneToAVariableInAVariableHandlerMethod& AWhatToDoWithThisVariable) override;

private:
    // The file's full name, as the change set knows it.
    std::string FullPath(const std::string& AFileName) const;

    std::string FFileName;
    TFileChangeSet* FChangeSet = nullptr;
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

// Raises Exception naming the variable when the value cannot be written into a
// configuration or project file so that it reads back the same (GNU Make reads these
// files too, so there is no escape): a line break would start new lines, a trailing
// backslash would join the next line, and "#" would start a comment.
void CheckVariableValueCanBeWritten(const std::string& AVariableName, const std::string& AVariableValue);

