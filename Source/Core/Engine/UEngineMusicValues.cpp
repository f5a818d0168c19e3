// The music refresh: the song values of the audio library, the time divider and the
// configuration values derived from them, and the rebuild that keeps the preview going.

#include "Common/UStringHelpers.h"
#include "Engine/UEngine.h"
#include "Engine/UMusicValues.h"
#include "Engine/UVariableNames.h"
#include "Runtime/UAudioDLL.h"
#include "Runtime/UTestingLibraryFiles.h"

#include <filesystem>

// Reads length, sample rate and tempo from the audio library, the input from which
// RefreshMusicValues derives the time divider, the loop and the stored configuration values. If
// the library file is missing and automatic rebuild is off, it gives up before trying to load
// anything. With automatic rebuild on, CheckAudioDLLLoaded may build the library first, so this
// call can take as long as a build.
TEngine::TSongValues TEngine::GetSongValues()
{
    TSongValues values;
    std::error_code error;
    if (!std::filesystem::is_regular_file(FProjectDirectory + AudioTestingLibraryFileName(), error) &&
        !GetAutoRebuild())
        return values;
    if (!CheckAudioDLLLoaded()) {
        AddLogMessage("Cannot get 4klang music attributes.");
        return values;
    }
    values.LengthSamples = FMusicLengthSamples;
    values.SampleRate = FMusicSampleRate;
    values.BPM = FMusicBPM;
    // A length or a sample rate of zero makes the song unusable; a tempo of zero does not.
    values.Available = values.LengthSamples != 0 && values.SampleRate != 0;
    return values;
}

TEngine::TMusicValues TEngine::RefreshMusicValues()
{
    TMusicValues result;
    // Without usable song values the method leaves here with a reason for the caller, and neither
    // the configuration nor the engine's time and loop settings change.
    result.Song = GetSongValues();
    if (!result.Song.Available) {
        result.NotDerivedReason = "The audio library " + FProjectDirectory + AudioTestingLibraryFileName() +
                                  " gave no song values; the music values were not derived.";
        return result;
    }
    const TSongValues& song = result.Song;

    // Everything is read and checked before anything is written.
    const double beatsPerBar = StrToFloatStrict(GetEffectiveVariableValueInActiveConfig(CV_MUSIC_BEATS_PER_BAR));
    result.TimeBase = GetEffectiveVariableValueInActiveConfig(CV_TIME_BASE);
    if (result.TimeBase == "custom") {
        // A custom divider keeps the user's own text and is parsed only to check it. If it is
        // empty, the divider is neither stored nor applied below.
        result.TimeDivider = Trim(GetEffectiveVariableValueInActiveConfig(CV_TIME_DIVIDER));
        if (!result.TimeDivider.empty())
            StrToFloatStrict(result.TimeDivider);
    } else {
        double divider = 0;
        // A time base for which no divider can be computed leaves the text empty, and the engine
        // keeps its current divider.
        if (ComputedTimeDivider(result.TimeBase, song.SampleRate, song.BPM, beatsPerBar, divider))
            result.TimeDivider = FormatFixed3(divider);
    }
    const float loopStart = static_cast<float>(StrToFloatStrict(GetEffectiveVariableValueInActiveConfig(CV_LOOP_START)));
    const float loopEnd = static_cast<float>(StrToFloatStrict(GetEffectiveVariableValueInActiveConfig(CV_LOOP_END)));
    const bool loopEnabled = GetEffectiveVariableValueInActiveConfig(CV_LOOP_ENABLED) == "1";
    const int32_t audioDelay = StrToIntDef(GetEffectiveVariableValueInActiveConfig(CV_AUDIO_DELAY), 0);

    // The derived values go next to the settings they derive from.
    const std::string timeBaseConfig = GetConfigNameOfEffectiveValueForVariable(CV_TIME_BASE);
    const std::string musicConfig = GetConfigNameOfEffectiveValueForVariable(CV_MUSIC_4KLANG_INC_FILE);
    TChangeBatch batch(*this);
    if (!result.TimeDivider.empty() && !timeBaseConfig.empty())
        SetVariableValuesInConfig(timeBaseConfig, {{CV_TIME_DIVIDER, result.TimeDivider},
                                                   {CV_TIME_DIVIDER_INT, TruncatedIntegerText(result.TimeDivider)}});
    if (!musicConfig.empty()) {
        // Added in 64 bits so that a long song plus its delay cannot wrap: 5000000 samples and a
        // delay of 44100 give 5044100.
        const std::string endTime = std::to_string(int64_t(song.LengthSamples) + audioDelay);
        SetVariableValuesInConfig(musicConfig, {{CV_PROD_END_TIME, endTime},
                                                {CV_AUDIO_DELAY, std::to_string(audioDelay)},
                                                {CV_AUDIO_BUFFER_ALLOCATED_LENGTH, endTime},
                                                {CV_AUDIO_SAMPLING_RATE, std::to_string(song.SampleRate)}});
    }
    batch.Commit();

    // The engine follows after the configuration is committed. The divider goes first, so that the
    // loop setters convert their musical times with the new value.
    if (!result.TimeDivider.empty())
        SetTimeDivider(static_cast<float>(StrToFloatStrict(result.TimeDivider)));
    SetLoopStartMusicalTime(loopStart);
    SetLoopEndMusicalTime(loopEnd);
    SetLoopEnabled(loopEnabled);
    return result;
}

bool TEngine::RebuildDLLsAndResume(const TMusicValuesEvent& AAfterRefresh)
{
    // These three are read before the rebuild, which ends the run thread, clears the running state
    // and resets the last known time to -1.
    const bool runThreadWasAlive = GetRunThreadIsRunning();
    const bool wasPlaying = GetRunning();
    const int32_t position = GetCurrentAudioPosition();
    const bool built = RebuildDLLs();
    const TMusicValues values = RefreshMusicValues();
    // The callback gets the values even when none were derived, and it runs before playback
    // resumes.
    if (AAfterRefresh)
        AAfterRefresh(values);
    if (runThreadWasAlive) {
        // Playback resumes even after a failed build, if the audio can still be made ready. A
        // paused preview is also played, which starts a new run thread and draws the frame; it is
        // then stopped and put back, as the time may have moved on meanwhile.
        Play(position);
        if (!wasPlaying) {
            Stop();
            SetAudioPosition(position);
        }
    }
    return built;
}
