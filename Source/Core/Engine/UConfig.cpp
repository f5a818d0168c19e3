/*
 * Reads or sets one variable of a configuration script by running the interpreter over the script
 * and watching its assignments. A request first fills the fields that say what to look for and
 * when to stop, then starts the run; HandleVariable compares the assignments with them and records
 * the last two matches. Reading and setting share these fields, so requests on one object must not
 * overlap. With a change set attached, texts are read from it and new ones go to it instead of the
 * disk.
 */
#include "UConfig.h"

#include "Common/UExceptions.h"
#include "Common/UFileChangeSet.h"
#include "Common/UFileSystem.h"
#include "Common/UStringHelpers.h"
#include "Common/UTextFiles.h"

#include <filesystem>

void CheckVariableValueCanBeWritten(const std::string& AVariableName, const std::string& AVariableValue)
{
    std::string problem;
    if (AVariableValue.find_first_of("\r\n") != std::string::npos)
        problem = "a line break";
    else if (AVariableValue.find('#') != std::string::npos)
        problem = "\"#\", which would start a comment";
    else if (!AVariableValue.empty() && AVariableValue.back() == '\\')
        problem = "a backslash at its end, which would join the next line";
    if (!problem.empty())
        throw Exception("The value of " + AVariableName + " cannot hold " + problem +
                        "; the value was not changed.");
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
    // Matches of an earlier request would otherwise be returned when this run finds none.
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
    // In a complete run, if an included base file sets X=1 and this file then sets X=2, the result
    // is 2 with 1 inherited. If only the base file sets it, the found value is itself the
    // inherited one. If nothing matched, all results are empty.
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
    // Checked before anything is loaded or run, so a refused value changes nothing.
    CheckVariableValueCanBeWritten(AVariableName, value);
    const std::string path = FullPath(FFileName);
    // Reading the pending text lets several settings of one command to the same file build on each
    // other.
    TStringLines lines = FChangeSet ? SplitTextIntoLines(FChangeSet->Text(path)) : LoadLinesFromFile(path);
    const TStringLines before = lines;

    FWhyIAmGoingThroughThisScript = RToSetAVariableValue;
    FVariableNameToFind = AVariableName;
    FNextToLastEncounteredVariableInScript.clear();
    FLastEncounteredVariableInScript.clear();
    FVariableValueToSet = value;
    // Setting must leave included scripts as they are, so assignments there do not count.
    FAcceptVariablesInIncludedScripts = false;
    FStopProcessingScriptsAtFirstEncounterThatMatches_ALL_CRITERIA_InParticularTheInheritanceStatusThingy = true;

    bool ranToTheEnd = RunScript(FFileName, lines, 0);
    // A stopped run has already met the assignment in this file. If the run went through without
    // one, a new line is added at the end, where it follows the included scripts and so overrides
    // them; an empty value for a missing variable adds nothing.
    if (ranToTheEnd && ExtractFileName(FLastEncounteredVariableInScript) != ExtractFileName(FFileName) &&
        !value.empty())
        lines.push_back(AVariableName + "=" + value);

    // Setting the value it already has leaves the file unwritten.
    if (lines != before) {
        if (FChangeSet)
            FChangeSet->SetText(path, JoinLines(lines));
        else
            SaveLinesToFile(path, lines);
    }
    AddProcessOutput("Set file " + FFileName + " variable " + AVariableName + " to " + value, AIncludeDepth);
}

std::string TConfig::FullPath(const std::string& AFileName) const
{
    // Relative file names are relative to the work folder.
    std::filesystem::path path(AFileName);
    if (!path.is_absolute())
        path = FWorkDirectory.empty() ? std::filesystem::absolute(path) : std::filesystem::path(FWorkDirectory) / path;
    // The change set compares names as given, so "a/./b" and "a/b" must become one spelling. This
    // works on the text alone and does not resolve links.
    return path.lexically_normal().string();
}

TStringLines TConfig::LoadScriptLines(const std::string& AFileName)
{
    // Scripts loaded during a run thus show the command's pending edits too.
    if (FChangeSet)
        return SplitTextIntoLines(FChangeSet->Text(FullPath(AFileName)));
    return TScriptRunner::LoadScriptLines(AFileName);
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
    // The comparison respects case; other variables pass through unchanged.
    if (AVariableName != FVariableNameToFind)
        return result;
    const bool counts =
        FAcceptVariablesInIncludedScripts || ExtractFileName(AScriptFileName) == ExtractFileName(FFileName);
    const bool stop =
        FStopProcessingScriptsAtFirstEncounterThatMatches_ALL_CRITERIA_InParticularTheInheritanceStatusThingy;
    switch (FWhyIAmGoingThroughThisScript) {
    case RToGetAVariableValue:
        if (counts) {
            // The last match moves down before it is overwritten: after X=1, X=2 and X=3 the
            // fields hold 3 and 2.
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
            // False stops the run, so a later assignment in the same file stays as written.
            result = !stop;
            // An earlier match can only come from an included script here, as the first one in
            // this file stops the run. An empty value then deletes the line, if the option is set,
            // so the inherited value applies again; otherwise the line stays with an empty value.
            AWhatToDoWithThisVariable = (!FLastEncounteredVariableInScript.empty() && FVariableValueToSet.empty() &&
                                         FRemoveEmptyVariablesIfThereIsAnInheritedValue)
                                            ? DoDelete
                                            : DoChange;
        } else {
            AWhatToDoWithThisVariable = DoNothing;
        }
        // Recorded after the decision above, which needs the previous match, not this one.
        // Included scripts are recorded too, although they are not changed.
        FNextToLastEncounteredVariableInScript = FLastEncounteredVariableInScript;
        FLastEncounteredVariableInScript = AScriptFileName;
        break;
    default:
        throw Exception("Unknown why.");
    }
    return result;
}
