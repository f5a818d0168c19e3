#pragma once

#include "Script/UScriptRunner.h"

// The interpreter that builds: every target command runs as an external program, and
// every assignment is made as written.
class TBuilder : public TScriptRunner {
public:
    // Saves the script text (when a file name is given) into the work folder and runs it
    // there, framed by start and end banners.
    bool SaveScriptToFileAndRun(const std::string& AFileName, const std::string& AScript);

protected:
    bool HandleBuildTarget(const std::string& AScriptFileName, const std::string& ATargetName,
                           const std::string& ATargetCommand) override;
    bool HandleVariable(const std::string& AScriptFileName, std::string& AVariableName, std::string& AVariableValue,
                        TThingsThatCanBeDoneToAVariableInAVariableHandlerMethod& AWhatToDoWithThisVariable) override;
};
