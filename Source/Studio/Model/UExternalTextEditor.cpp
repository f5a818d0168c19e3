#include "UExternalTextEditor.h"

#include "Platform/Platform.h"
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

std::string FindProgramAlongPath(const std::string& AProgramName)
{
    const std::string searchPath = GetEnv("PATH");
    size_t start = 0;
    while (start <= searchPath.size()) {
        size_t end = searchPath.find(Platform::SearchPathSeparator, start);
        if (end == std::string::npos)
            end = searchPath.size();
        std::string entry = searchPath.substr(start, end - start);
        if (!entry.empty()) {
            if (entry.back() != Platform::PathDelimiter)
                entry += Platform::PathDelimiter;
            if (Platform::IsExecutableFile(entry + AProgramName))
                return entry + AProgramName;
        }
        start = end + 1;
    }
    return std::string();
}
