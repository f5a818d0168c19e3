#include "Video/UVideoExportPlan.h"

#include "Common/UExceptions.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

TVideoContainer VideoContainerForPath(const std::string& APath)
{
    std::string extension = fs::path(APath).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == ".mp4")
        return TVideoContainer::Mp4;
    if (extension == ".mkv")
        return TVideoContainer::Mkv;
    if (extension.empty())
        return TVideoContainer::PngSequence;
    throw Exception("\"" + APath +
                    "\" is neither an .mp4 nor an .mkv file nor a folder name without an extension (for a PNG "
                    "sequence).");
}

TVideoFrameTiming::TVideoFrameTiming(int32_t AFromAudioFrame, int32_t AToAudioFrame, uint32_t ASampleRate,
                                     int32_t AFramesPerSecond)
    : FFrom(AFromAudioFrame), FSampleRate(ASampleRate), FFramesPerSecond(AFramesPerSecond)
{
    if (ASampleRate == 0)
        throw Exception("The song has no sample rate, so the frames' times cannot be found.");
    if (AFramesPerSecond <= 0)
        throw Exception("The frame rate must be at least 1 frame per second.");
    if (AFromAudioFrame < 0 || AToAudioFrame <= AFromAudioFrame)
        throw Exception("The range to export is empty (from audio frame " + std::to_string(AFromAudioFrame) + " to " +
                        std::to_string(AToAudioFrame) + ").");
    const int64_t length = int64_t(AToAudioFrame) - AFromAudioFrame;
    FFrameCount = std::max<int64_t>(1, (length * AFramesPerSecond + ASampleRate / 2) / ASampleRate);
}

int32_t TVideoFrameTiming::FrameTime(int64_t AFrame) const
{
    return static_cast<int32_t>(FFrom + AFrame * int64_t(FSampleRate) / FFramesPerSecond);
}

int64_t TVideoFrameTiming::AudioLength() const
{
    return (FFrameCount * int64_t(FSampleRate) + FFramesPerSecond / 2) / FFramesPerSecond;
}

std::vector<uint8_t> SongStretch(const uint8_t* ASong, size_t ASongFrames, int64_t AStart, int64_t ALength)
{
    std::vector<uint8_t> stretch(static_cast<size_t>(std::max<int64_t>(ALength, 0)) * 4, 0);
    const int64_t first = std::max<int64_t>(AStart, 0);
    const int64_t end = std::min<int64_t>(AStart + ALength, static_cast<int64_t>(ASongFrames));
    if (ASong != nullptr && end > first)
        std::memcpy(stretch.data() + (first - AStart) * 4, ASong + first * 4, static_cast<size_t>(end - first) * 4);
    return stretch;
}

int32_t EvenVideoDimension(int32_t AValue)
{
    return std::max(2, AValue & ~1);
}

std::vector<std::string> FfmpegArguments(const TVideoExportSettings& ASettings, int32_t AWidth, int32_t AHeight,
                                         const std::string& AAudioFile, const std::string& AOutputFile)
{
    const std::string size = std::to_string(AWidth) + "x" + std::to_string(AHeight);
    std::vector<std::string> arguments = {
        "-hide_banner", "-nostdin", "-loglevel", "error", "-y",
        // The frames, top row first, as the renderer hands them over.
        "-f", "rawvideo", "-pix_fmt", "rgba", "-video_size", size, "-framerate",
        std::to_string(ASettings.FramesPerSecond), "-i", "pipe:0",
        "-i", "file:" + fs::absolute(AAudioFile).string(),
        "-map", "0:v:0", "-map", "1:a:0",
        "-c:v", "libx264", "-preset", "fast", "-crf", std::to_string(ASettings.Crf), "-pix_fmt", "yuv420p",
        "-c:a", "aac", "-b:a", "192k"};
    if (ASettings.Container == TVideoContainer::Mkv) {
        arguments.insert(arguments.end(), {"-f", "matroska"});
    } else {
        // The index first, so that players start before the whole file has arrived.
        arguments.insert(arguments.end(), {"-movflags", "+faststart", "-f", "mp4"});
    }
    arguments.push_back("file:" + fs::absolute(AOutputFile).string());
    return arguments;
}

std::string FfmpegMissingMessage()
{
    return "The program ffmpeg was not found: install the Debian package \"ffmpeg\" (apt install ffmpeg) to export "
           "MP4 or MKV video. A PNG sequence needs no ffmpeg.";
}

double TVideoExportProgress::SecondsLeft() const
{
    if (FramesDone <= 0 || FrameCount <= 0)
        return -1;
    return ElapsedSeconds / double(FramesDone) * double(std::max<int64_t>(FrameCount - FramesDone, 0));
}

double TVideoExportProgress::Fraction() const
{
    if (FrameCount <= 0)
        return 0;
    return std::clamp(double(FramesDone) / double(FrameCount), 0.0, 1.0);
}

std::string TVideoExportProgress::Text() const
{
    std::string text = "Frame " + std::to_string(FramesDone) + " of " + std::to_string(FrameCount);
    const double left = SecondsLeft();
    if (left >= 0)
        text += ", about " + FormatTimeLeft(left) + " left";
    return text;
}

std::string FormatTimeLeft(double ASeconds)
{
    const int64_t total = ASeconds > 0 ? static_cast<int64_t>(std::ceil(ASeconds)) : 0;
    const int64_t hours = total / 3600;
    const int64_t minutes = total / 60 % 60;
    const int64_t seconds = total % 60;
    char text[32];
    if (hours > 0)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(hours),
                      static_cast<long long>(minutes), static_cast<long long>(seconds));
    else
        std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(minutes), static_cast<long long>(seconds));
    return text;
}
