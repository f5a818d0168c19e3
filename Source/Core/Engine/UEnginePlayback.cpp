// The engine's side of the testing libraries and playback.

#include "Common/UStringHelpers.h"
#include "Engine/UEngine.h"
#include "Engine/UVariableNames.h"

#include <charconv>
#include <filesystem>

namespace {

// A decimal 32-bit integer, or ADefault when the text is not one.
int32_t StrToIntDef(const std::string& AText, int32_t ADefault)
{
    const std::string text = Trim(AText);
    int32_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return ADefault;
    return value;
}

} // namespace

void TEngine::RefreshAudioThings()
{
    FAudioDelayLength = StrToIntDef(GetEffectiveVariableValueInActiveConfig(CV_AUDIO_DELAY), 0);
    if (FAudioDelayLength < 0) {
        AddLogMessage("Warning: " + std::string(CV_AUDIO_DELAY) + " must not be negative; using 0.");
        FAudioDelayLength = 0;
    }
}

bool TEngine::CheckAudioReady()
{
    const std::string path = FProjectDirectory + AudioTestingLibraryFileName();
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error) && GetAutoRebuild()) {
        RebuildDLLs();
        if (!std::filesystem::is_regular_file(path, error)) {
            AddLogMessage("Error: could not build " + path);
            return false;
        }
    }
    return std::filesystem::is_regular_file(path, error);
}

void TEngine::StopAndTerminateRunThread()
{
    FRunning = false;
    RaiseBuildEvent(OnPlaybackStateChanged, "Stopped");
}

void TEngine::StopAndUnloadDLLs()
{
    StopAndTerminateRunThread();
    RaiseBuildEvent(OnPlaybackStateChanged, "");
}
