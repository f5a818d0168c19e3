// Shader file bookkeeping: reload on change and mapping compiler logs to source lines.

#include "Common/UStringHelpers.h"
#include "Engine/UEngine.h"
#include "Engine/UVariableNames.h"
#include "Runtime/URunThread.h"

#include <algorithm>
#include <map>

namespace {

size_t SkipDigits(std::string_view ALine, size_t APosition)
{
    while (APosition < ALine.size() && ALine[APosition] >= '0' && ALine[APosition] <= '9')
        ++APosition;
    return APosition;
}

struct TLogPosition {
    int32_t Line = -1;
    size_t MarkerEnd = 0; // where the position marker ends in the log line
};

// Where a compiler log line points, in the layouts compilers write:
//   Mesa      0:12(3): error: ...      (source string, line, column)
//   glslang   ERROR: 0:12: ...         (also WARNING:)
//   NVIDIA    0(12) : error C0000: ... (source string, line in parentheses)
// The last form is the general rule: a number of at most four characters in the first
// parentheses, with something in front of them.
TLogPosition FindLogPosition(std::string_view ALine)
{
    TLogPosition position;
    // Mesa
    size_t stringEnd = SkipDigits(ALine, 0);
    if (stringEnd > 0 && stringEnd < ALine.size() && ALine[stringEnd] == ':') {
        size_t lineEnd = SkipDigits(ALine, stringEnd + 1);
        if (lineEnd > stringEnd + 1 && lineEnd < ALine.size() && ALine[lineEnd] == '(') {
            size_t close = ALine.find(')', lineEnd);
            if (close != std::string_view::npos) {
                position.Line = StrToIntDef(ALine.substr(stringEnd + 1, lineEnd - stringEnd - 1), -1);
                position.MarkerEnd = close;
                return position;
            }
        }
    }
    // glslang
    for (std::string_view prefix : {"ERROR: ", "WARNING: "}) {
        if (ALine.substr(0, prefix.size()) != prefix)
            continue;
        size_t start = prefix.size();
        size_t colon = SkipDigits(ALine, start);
        if (colon > start && colon < ALine.size() && ALine[colon] == ':') {
            size_t lineEnd = SkipDigits(ALine, colon + 1);
            if (lineEnd > colon + 1 && lineEnd < ALine.size() && ALine[lineEnd] == ':') {
                position.Line = StrToIntDef(ALine.substr(colon + 1, lineEnd - colon - 1), -1);
                position.MarkerEnd = lineEnd;
                return position;
            }
        }
    }
    // Parentheses
    size_t open = ALine.find('(');
    size_t close = ALine.find(')');
    if (open != std::string_view::npos && close != std::string_view::npos && open >= 1 && open < close &&
        close < open + 6) {
        position.Line = StrToIntDef(ALine.substr(open + 1, close - open - 1), -1);
        position.MarkerEnd = close;
    }
    return position;
}

} // namespace

void TEngine::RefreshShaderFileName()
{
    FShaderSourceFileName = GetEffectiveVariableValueInActiveConfig(CV_SHADER_FILE);
}

void TEngine::HighlightShaderErrors(const std::string& AFileName, const std::string& AErrors)
{
    std::map<int32_t, std::string> entries;
    for (const std::string& line : SplitTextIntoLines(AErrors)) {
        const TLogPosition position = FindLogPosition(line);
        if (position.Line <= 0)
            continue;
        // The whole line when at least two characters follow the position marker.
        entries[position.Line] = line.size() >= position.MarkerEnd + 3 ? line : "?";
    }
    TStringLines list;
    for (const auto& [number, text] : entries)
        list.push_back(std::to_string(number) + "=" + text);
    std::stable_sort(list.begin(), list.end(),
                     [](const std::string& A, const std::string& B) { return UpperCase(A) < UpperCase(B); });
    if (FOnShaderErrors)
        FOnShaderErrors(*this, AFileName, list);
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
