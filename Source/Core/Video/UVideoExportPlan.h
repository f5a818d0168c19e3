#pragma once

// What a video export does, decided without running anything: which frames at which
// times, which stretch of the song, the encoder's command line, and how far it has got.

#include <cstdint>
#include <string>
#include <vector>

enum class TVideoContainer { Mp4, Mkv, PngSequence };

// Quality of the H.264 encoding (x264's constant rate factor: lower is better and larger).
inline constexpr int32_t DEFAULT_VIDEO_CRF = 18;

struct TVideoExportSettings {
    // A file (.mp4, .mkv) or, for a PNG sequence, a folder.
    std::string OutputPath;
    TVideoContainer Container = TVideoContainer::Mp4;
    int32_t Width = 0;
    int32_t Height = 0;
    int32_t FramesPerSecond = 60;
    // The range in audio frames: the first frame shows From, the video ends at To.
    int32_t FromAudioFrame = 0;
    int32_t ToAudioFrame = 0;
    int32_t Crf = DEFAULT_VIDEO_CRF;
};

// ".mp4" and ".mkv" (any case) name their containers; a name without an extension names
// the folder of a PNG sequence. Raises Exception for any other extension.
TVideoContainer VideoContainerForPath(const std::string& APath);

// The frames of a range: frame N shows the production at From + N / fps seconds.
class TVideoFrameTiming {
public:
    // Raises Exception for a sample rate or frame rate of zero or less, or an empty range.
    TVideoFrameTiming(int32_t AFromAudioFrame, int32_t AToAudioFrame, uint32_t ASampleRate, int32_t AFramesPerSecond);
    // The range's length times fps, rounded to the nearest frame (at least one).
    int64_t FrameCount() const { return FFrameCount; }
    // The audio frame that video frame N shows.
    int32_t FrameTime(int64_t AFrame) const;
    // The sound track: FrameCount / fps seconds from From, in audio frames.
    int32_t AudioStart() const { return FFrom; }
    int64_t AudioLength() const;

private:
    int32_t FFrom;
    uint32_t FSampleRate;
    int32_t FFramesPerSecond;
    int64_t FFrameCount;
};

// The stretch of the song [AStart, AStart + ALength) in audio frames (4 bytes each) out of
// ASong; frames outside the song are silence.
std::vector<uint8_t> SongStretch(const uint8_t* ASong, size_t ASongFrames, int64_t AStart, int64_t ALength);

// H.264 in yuv420p needs even sizes: odd ones are rounded down (never below 2).
int32_t EvenVideoDimension(int32_t AValue);

// The arguments of Debian's ffmpeg program: raw RGBA frames of AWidth x AHeight on its
// standard input at the settings' frame rate, the WAV file AAudioFile as the sound track,
// H.264 (crf) + AAC into AOutputFile in the settings' container. File names are made
// absolute and given with the "file:" protocol, so that no name is read as an option or
// another protocol.
std::vector<std::string> FfmpegArguments(const TVideoExportSettings& ASettings, int32_t AWidth, int32_t AHeight,
                                         const std::string& AAudioFile, const std::string& AOutputFile);

// The message when ffmpeg cannot be found.
std::string FfmpegMissingMessage();

// How far an export has got.
struct TVideoExportProgress {
    int64_t FramesDone = 0;
    int64_t FrameCount = 0;
    double ElapsedSeconds = 0;

    // Estimated from the pace so far; negative while nothing is done yet.
    double SecondsLeft() const;
    // 0 to 1.
    double Fraction() const;
    // "Frame 12 of 60", and ", about 0:03 left" once there is a pace to go by.
    std::string Text() const;
};

// "m:ss", or "h:mm:ss" from an hour on; seconds rounded up.
std::string FormatTimeLeft(double ASeconds);
