#include "UBuilder.h"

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
