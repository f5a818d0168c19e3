#include "UExternalTextEditor.h"

#include "Script/UCommandExecution.h"

TExternalTextEditorCall ExternalTextEditorCall(const std::string& ADirectory, const std::string& AFileName,
                                               int32_t ALineNumber)
{
    TExternalTextEditorCall call;
    call.Program = FindProgramAlongPath(EXTERNAL_TEXT_EDITOR_PROGRAM);
    call.Arguments = {AFileName, "-goto:" + std::to_string(ALineNumber)};
    call.WorkFolder = ADirectory;
    return call;
}

std::string ExternalTextEditorMissingMessage(const std::string& AFileName, int32_t ALineNumber)
{
    return "Error: cannot open " + AFileName + " at line " + std::to_string(ALineNumber) + ": the external editor \"" +
           EXTERNAL_TEXT_EDITOR_PROGRAM + "\" was not found along PATH (Debian package scite).";
}

