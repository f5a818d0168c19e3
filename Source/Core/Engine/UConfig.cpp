#include "UConfig.h"

#include "Common/UExceptions.h"
#include "Common/UStringHelpers.h"
#include "Common/UTextFiles.h"
#include "Platform/Platform.h"

#include <filesystem>

std::string ExtractFileName(const std::string& APath)
{
    size_t delimiter = APath.find_last_of(Platform::PathDelimiter);
    return delimiter == std::string::npos ? APath : APath.substr(delimiter + 1);
}

TConfig::TConfig() = default;

void TConfig::SetFileName(const std::string& AValue)
{
    FFileName = AValue;
}

void TConfig::GetVariableValueAndItsInheritedValue(const std::string& AVariableName, std::string& AFoundValue,
                                                   std::string& AFoundInScript, std::string& AInheritedValue,
                                                   std::string& AInheritedValueScript,
                                                   bool ARunAllIncludedScriptsCompletelyToGetFinalEffectiveValue)
{
    FWhyIAmGoingThroughThisScript = RToGetAVariableValue;
    FVariableNameToFind = AVariableName;
    FNextToLastEncounteredVariableValue.clear();
    FNextToLastEncounteredVariableInScript.clear();
    FLastEncounteredVariableValue.clear();
    FLastEncounteredVariableInScript.clear();
    FAcceptVariablesInIncludedScripts = true;
    FStopProcessingScriptsAtFirstEncounterThatMatches_ALL_CRITERIA_InParticularTheInheritanceStatusThingy =
        !ARunAllIncludedScriptsCompletelyToGetFinalEffectiveValue;

    RunScriptFromFile(FFileName);

    AFoundValue = FLastEncounteredVariableValue;
    AFoundInScript = ExtractFileName(FLastEncounteredVariableInScript);
    if (!AFoundInScript.empty() && AFoundInScript != ExtractFileName(FFileName)) {
        AInheritedValue = AFoundValue;
        AInheritedValueScript = AFoundInScript;
    } else {
        AInheritedValue = FNextToLastEncounteredVariableValue;
        AInheritedValueScript = ExtractFileName(FNextToLastEncounteredVariableInScript);
    }
}

void TConfig::GetVariableValue(const std::string& AVariableName, std::string& AFoundValue, std::string& AFoundInScript,
                               bool ARunAllIncludedScriptsCompletelyToGetFinalEffectiveValue)
{
    std::string inheritedValue;
    std::string inheritedScript;
    GetVariableValueAndItsInheritedValue(AVariableName, AFoundValue, AFoundInScript, inheritedValue, inheritedScript,
                                         ARunAllIncludedScriptsCompletelyToGetFinalEffectiveValue);
}

void TConfig::SetVariableValue(const std::string& AVariableName, const std::string& AVariableValue)
{
    SetVariableValue_Internal(AVariableName, AVariableValue, 0);
}

void TConfig::SetVariableValue_Internal(const std::string& AVariableName, const std::string& AVariableValue,
                                        int32_t AIncludeDepth)
{
    const std::string value = Trim(AVariableValue);
    // Relative file names are relative to the work folder.
    const std::string path = (FWorkDirectory.empty() || std::filesystem::path(FFileName).is_absolute())
                                 ? FFileName
                                 : FWorkDirectory + FFileName;
    TStringLines lines = LoadLinesFromFile(path);

    FWhyIAmGoingThroughThisScript = RToSetAVariableValue;
    FVariableNameToFind = AVariableName;
    FNextToLastEncounteredVariableInScript.clear();
    FLastEncounteredVariableInScript.clear();
    FVariableValueToSet = value;
    FAcceptVariablesInIncludedScripts = false;
    FStopProcessingScriptsAtFirstEncounterThatMatches_ALL_CRITERIA_InParticularTheInheritanceStatusThingy = true;

    bool ranToTheEnd = RunScript(FFileName, lines, 0);
    if (ranToTheEnd && ExtractFileName(FLastEncounteredVariableInScript) != ExtractFileName(FFileName) &&
        !value.empty())
        lines.push_back(AVariableName + "=" + value);

    SaveLinesToFile(path, lines);
    AddProcessOutput("Set file " + FFileName + " variable " + AVariableName + " to " + value, AIncludeDepth);
}

bool TConfig::HandleBuildTarget(const std::string&, const std::string&, const std::string&)
{
    // Configuration and project files run no commands; a rule in one is passed over.
    return true;
}

bool TConfig::HandleVariable(const std::string& AScriptFileName, std::string& AVariableName,
                             std::string& AVariableValue,
                             TThingsThatCanBeDoneToAVariableInAVariableHandlerMethod& AWhatToDoWithThisVariable)
{
    bool result = true;
    if (AVariableName != FVariableNameToFind)
        return result;
    const bool counts =
        FAcceptVariablesInIncludedScripts || ExtractFileName(AScriptFileName) == ExtractFileName(FFileName);
    const bool stop =
        FStopProcessingScriptsAtFirstEncounterThatMatches_ALL_CRITERIA_InParticularTheInheritanceStatusThingy;
    switch (FWhyIAmGoingThroughThisScript) {
    case RToGetAVariableValue:
        if (counts) {
            FNextToLastEncounteredVariableValue = FLastEncounteredVariableValue;
            FNextToLastEncounteredVariableInScript = FLastEncounteredVariableInScript;
            FLastEncounteredVariableValue = AVariableValue;
            FLastEncounteredVariableInScript = AScriptFileName;
            result = !stop;
        }
        break;
    case RToSetAVariableValue:
        if (counts) {
            AVariableValue = FVariableValueToSet;
            result = !stop;
            AWhatToDoWithThisVariable = (!FLastEncounteredVariableInScript.empty() && FVariableValueToSet.empty() &&
                                         FRemoveEmptyVariablesIfThereIsAnInheritedValue)
                                            ? DoDelete
                                            : DoChange;
        } else {
            AWhatToDoWithThisVariable = DoNothing;
        }
        FNextToLastEncounteredVariableInScript = FLastEncounteredVariableInScript;
        FLastEncounteredVariableInScript = AScriptFileName;
        break;
    default:
        throw Exception("Unknown why.");
    }
    return result;
}
