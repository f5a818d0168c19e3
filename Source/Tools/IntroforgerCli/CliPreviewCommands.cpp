// Preview commands: a frame of the production as a JPEG, the rendered song as a WAV file.

#include "CliPreviewCommands.h"

#include "CliProjectCommands.h"
#include "Common/UExceptions.h"
#include "Common/UStringHelpers.h"
#include "Engine/UVariableNames.h"
#include "Runtime/URunThread.h"
#include "Runtime/UWAVFile.h"
#include "UJpegFile.h"

#include <QImage>

#include <charconv>
#include <cstdio>
#include <cmath>

const char* const CLI_FRAME_USAGE = "IntroforgerCli frame PROJECT SECONDS FILE.jpg";
const char* const CLI_WAV_USAGE = "IntroforgerCli wav PROJECT FILE.wav";

namespace {

int32_t IntegerSettingOr(TEngine& AEngine, const char* AName, int32_t ADefault)
{
    // Text that is no integer, zero and negative values all give the default, so an image side is
    // at least 1.
    int32_t value = 0;
    return TryStrToInt(AEngine.GetEffectiveVariableValueInActiveConfig(AName), value) && value > 0 ? value : ADefault;
}

void RequireArguments(const TCliArguments& AArguments, size_t ACount)
{
    // A minus sign followed by a digit is no option, so "-5" gets through to the SECONDS check and
    // its clearer message. Options are tested before the count, so an unknown one is reported
    // first.
    for (const auto& argument : AArguments)
        if (argument.size() > 1 && argument[0] == '-' && !(argument[1] >= '0' && argument[1] <= '9'))
            throw TCliUsageError {"unknown option " + argument};
    if (AArguments.size() < ACount)
        throw TCliUsageError {"missing arguments"};
    if (AArguments.size() > ACount)
        throw TCliUsageError {"too many arguments"};
}

// The testing libraries crashed, hung or failed: the log holds the details; standard error
// gets the last error line.
int PreviewFailed(const char* ACommand)
{
    // Flushed first so that the log lines on standard output come before the error.
    std::fflush(stdout);
    const std::string& error = LastPreviewErrorLine();
    std::fprintf(stderr, "IntroforgerCli %s: %s\n", ACommand,
                 error.empty() ? "the preview failed (see the log above)" : error.c_str());
    return CLI_FAILED;
}

} // namespace

int RunFrameCommand(const TCliArguments& AArguments)
{
    RequireArguments(AArguments, 3);
    double seconds = 0;
    const std::string& secondsText = AArguments[1];
    auto [end, error] = std::from_chars(secondsText.data(), secondsText.data() + secondsText.size(), seconds);
    // The parse must reach the end of the text, which refuses input such as "1.5s".
    if (secondsText.empty() || error != std::errc() || end != secondsText.data() + secondsText.size() || seconds < 0)
        throw TCliUsageError {"SECONDS must be a number of seconds, not \"" + secondsText + "\""};

    auto engine = LoadCliProject(AArguments[0]);
    // The visuals library draws into a window of its own.
    engine->SetVisualsWindowHandle(0);
    const uint32_t sampleRate = engine->GetMusicSampleRate();
    if (sampleRate == 0)
        throw Exception("The audio library reports no sample rate, so the time cannot be found.");
    // The engine counts time in audio frames: 2.5 s at 44100 Hz is frame 110250.
    const auto time = static_cast<int32_t>(std::llround(seconds * sampleRate));
    if (!engine->Play(time))
        return PreviewFailed("frame");
    // Paused, the run thread draws exactly the frame asked for.
    engine->Stop();
    // Set again after Stop, since playback may already have moved on from the requested time.
    engine->SetAudioPosition(time);

    TCoreImage image;
    image.Width = IntegerSettingOr(*engine, CV_RESOLUTION_X, 640);
    image.Height = IntegerSettingOr(*engine, CV_RESOLUTION_Y, 480);
    // The pixel count is checked before QImage gets the buffer, because QImage trusts the width
    // and height it is given.
    if (!engine->DrawOneFrameToBitmap(image) ||
        image.Pixels.size() != static_cast<size_t>(image.Width) * static_cast<size_t>(image.Height)) {
        // If the preview host is gone, its logged error explains the failure; if it still runs,
        // the drawing itself gave no usable image.
        if (!engine->GetPreviewHostRunning())
            return PreviewFailed("frame");
        throw Exception("The frame could not be read back from the preview.");
    }
    // This constructor wraps the pixels without copying them, so image has to outlive picture.
    const QImage picture(reinterpret_cast<const uchar*>(image.Pixels.data()), image.Width, image.Height,
                         QImage::Format_RGB32);
    const std::string& file = AArguments[2];
    SaveImageAsJpeg(picture, file);
    engine->AddLogMessage("Frame at " + secondsText + " s (audio frame " + std::to_string(time) + ") saved as " + file);
    return CLI_OK;
}

int RunWavCommand(const TCliArguments& AArguments)
{
    RequireArguments(AArguments, 2);
    auto engine = LoadCliProject(AArguments[0]);
    if (!engine->RenderWholeSong()) {
        // A logged error means that a request to the testing library failed. With none logged, the
        // library is reported as not loaded.
        if (!LastPreviewErrorLine().empty())
            return PreviewFailed("wav");
        throw Exception("The audio library could not be loaded.");
    }
    const std::string& file = AArguments[1];
    // A frame is two 16-bit samples, so 1000 frames are 4000 bytes.
    const size_t bytes = static_cast<size_t>(engine->GetAudioBufferLengthSamples()) * 4;
    Write_WAV_Stereo_16bit(file, engine->GetAudioBuffer(), bytes, engine->GetMusicSampleRate());
    engine->AddLogMessage("Wrote " + std::to_string(engine->GetAudioBufferLengthSamples()) + " frames to " + file);
    return CLI_OK;
}
