// Shader file bookkeeping: reload on change and mapping compiler logs to source lines.

#include "Common/UStringHelpers.h"
#include "Engine/UEngine.h"
#include "Engine/UShaderMessages.h"
#include "Engine/UVariableNames.h"
#include "Runtime/URunThread.h"

void TEngine::RefreshShaderFileName()
{
    FShaderSourceFileName = GetEffectiveVariableValueInActiveConfig(CV_SHADER_FILE);
}

void TEngine::HighlightShaderErrors(const std::string& AFileName, const std::string& AErrors)
{
    const TShaderMessages messages = ShaderMessagesFromCompilerLog(AErrors);
    if (FOnShaderErrors)
        FOnShaderErrors(*this, AFileName, messages);
}

bool TEngine::CheckShaderChanged()
{
    const Platform::TFileStamp age = Platform::GetFileStamp(FProjectDirectory + FShaderSourceFileName);
    if (age == FShaderSourceFileAge && FShaderSourceFileName == FLastLoadedShaderSourceFileName)
        return false;
    FShaderSourceFileAge = age;
    if (FRunning && !FRunThreadStarted) {
        // The preview host crashed or jammed while playing: the saved shader starts a new
        // one where the old one was.
        Play(std::max(0, FLastKnownTime));
        FLastLoadedShaderSourceFileName = FShaderSourceFileName;
        return true;
    }
    if (!FRunThreadStarted)
        return true;

    // While playing the run thread takes one command per frame, so every command sent here
    // delays the new picture by a frame. A run thread always knows the name it was started
    // with and every name sent since, so an unchanged name need not be sent again.
    if (FShaderSourceFileName != FLastLoadedShaderSourceFileName) {
        TPreviewHostMessage params;
        CheckThreadCommand(SendCommand(phcSetRunParams, params, 0, 0, FShaderSourceFileName));
    }
    TPreviewHostMessage reload;
    if (FRunThreadStarted)
        CheckThreadCommand(SendCommand(phcReloadShader, reload));
    FLastLoadedShaderSourceFileName = FShaderSourceFileName;
    if (!reload.Result || !reload.Info.empty()) {
        AddLogMessage("Error. Something happened when reloading shader: " + reload.Info);
        HighlightShaderErrors(FShaderSourceFileName, reload.Info);
    } else {
        AddLogMessage("Success! Shader reloaded without any warnings.");
        HighlightShaderErrors(FShaderSourceFileName, "");
    }
    if (!FRunning && FRunThreadStarted) {
        TPreviewHostMessage frame;
        CheckThreadCommand(SendCommand(phcDrawFrame, frame));
        if (!frame.Result) {
            AddLogMessage("DrawFrame failed! Error: " + frame.Info);
            HighlightShaderErrors(FShaderSourceFileName, frame.Info);
        }
    }
    return true;
}
