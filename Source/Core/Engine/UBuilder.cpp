/*
 * Runs a build script by executing its target commands as external programs and leaving its
 * assignments alone. SaveScriptToFileAndRun starts the run; the two handlers answer for the
 * targets and variables met on the way, returning true to let it go on and false when a command
 * line cannot be split.
 */
#include "UBuilder.h"

#include "Common/UExceptions.h"
#include "Common/UTextFiles.h"
#include "Script/UCommandExecution.h"


bool TBuilder::HandleBuildTarget(const std::string& /*AScriptFileName*/, const std::string& /*ATargetName*/,
                                 const std::string& ATargetCommand)
{
    std::string executable;
    std::string params;
    if (!SplitCommandLine(ATargetCommand, executable, params)) {
        SetError("Could not split " + ATargetCommand + " to command/executable and its parameters.");
        return false;
    }
    // A program that ran counts as done whatever its exit code; the target's file decides.
    Exec(executable, params);
    SetError("");
    return true;
}

bool TBuilder::HandleVariable(const std::string& /*AScriptFileName*/, std::string& /*AVariableName*/,
                              std::string& /*AVariableValue*/,
                              TThingsThatCanBeDoneToAVariableInAVariableHandlerMethod& /*AWhatToDoWithThisVariable*/)
{
    return true;
}

bool TBuilder::SaveScriptToFileAndRun(const std::string& AFileName, const std::string& AScript)
{
    return RunInWorkFolderWithBanners(AFileName, [&] {
        TStringLines lines = SplitTextIntoLines(AScript);
        // The lines that are saved are the ones that run; without a file name nothing is saved.
        if (!AFileName.empty())
            SaveLinesToFile(AFileName, lines);
        if (FWorkDirectory.empty())
            throw Exception("big trouble");
        return RunScript(AFileName, lines, 0);
    });
}
