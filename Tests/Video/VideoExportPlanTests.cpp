// The arithmetic of a video export without running anything: frames and their times, the
// sound track's stretch, even sizes, ffmpeg's command line, progress and PNG encoding.

#include "Common/UExceptions.h"
#include "Support/TestSupport.h"
#include "Video/UPngFile.h"
#include "Video/UVideoExportPlan.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

using testing::ElementsAre;
using testing::HasSubstr;

namespace {

// Hand-worked inputs go into the export's calculations and exact results are compared, so a change
// in rounding shows up as a changed number. Positions and lengths are counted in audio frames, and
// video frame times are derived from them through the sample rate and the frame rate. Refusals are
// checked by a part of the error message. The PNG test goes the other way and takes the encoded
// bytes apart again, chunk by chunk, with zlib as the independent judge.
struct TTimingCase {
    int32_t From, To;
    uint32_t Rate;
    int32_t Fps;
    int64_t Frames;
    int32_t SecondFrameTime;
    int32_t LastFrameTime;
    int64_t AudioLength;
};

TEST(VideoFrameTimingTest, FrameCountTimesAndSoundTrack)
{
    // Worked for 50 fps: 44500 * 50 / 44100 is 50.45, so 50 frames; 44600 gives 50.57, so 51
    // frames, and the sound becomes 51 * 44100 / 50 = 44982. At 24 fps a frame lasts 1837.5 audio
    // frames: frame 23 is at 42262, while adding up a truncated 1837 would drift to 42251.
    const TTimingCase cases[] = {
        // One second at 60 fps: frame N at N / 60 s.
        {0, 44100, 44100, 60, 60, 735, 59 * 735, 44100},
        // Times that do not fall on whole audio frames are truncated, never accumulated.
        {0, 48000, 48000, 24, 24, 2000, 46000, 48000},
        {0, 44100, 44100, 24, 24, 1837, 23 * 44100 / 24, 44100},
        // A range from inside the song starts there.
        {22050, 66150, 44100, 30, 30, 22050 + 1470, 22050 + 29 * 1470, 44100},
        // A range that is not a whole number of frames is rounded to the nearest frame; the
        // sound track lasts as long as those frames.
        {0, 44100 + 400, 44100, 50, 50, 882, 49 * 882, 44100},
        {0, 44100 + 500, 44100, 50, 51, 882, 50 * 882, 44982},
        // A range shorter than half a frame still gives one frame.
        {100, 101, 44100, 60, 1, 100 + 735, 100, 735},
    };
    for (const TTimingCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.From) + ".." + std::to_string(c.To) + " at " + std::to_string(c.Fps));
        const TVideoFrameTiming timing(c.From, c.To, c.Rate, c.Fps);
        EXPECT_EQ(timing.FrameCount(), c.Frames);
        EXPECT_EQ(timing.FrameTime(0), c.From);
        // Asked even where only one frame exists, so FrameTime must also answer for the index just
        // past the last frame.
        EXPECT_EQ(timing.FrameTime(1), c.SecondFrameTime);
        EXPECT_EQ(timing.FrameTime(timing.FrameCount() - 1), c.LastFrameTime);
        EXPECT_EQ(timing.AudioStart(), c.From);
        EXPECT_EQ(timing.AudioLength(), c.AudioLength);
    }
}

TEST(VideoFrameTimingTest, ImpossibleRangesAndRatesAreRefused)
{
    EXPECT_THAT(ErrorMessageOf([] { TVideoFrameTiming(0, 0, 44100, 60); }), HasSubstr("range to export is empty"));
    EXPECT_THAT(ErrorMessageOf([] { TVideoFrameTiming(500, 100, 44100, 60); }), HasSubstr("empty"));
    // A negative start is refused with the same message as an empty range, even though the end
    // lies after it.
    EXPECT_THAT(ErrorMessageOf([] { TVideoFrameTiming(-5, 100, 44100, 60); }), HasSubstr("empty"));
    EXPECT_THAT(ErrorMessageOf([] { TVideoFrameTiming(0, 100, 0, 60); }), HasSubstr("no sample rate"));
    EXPECT_THAT(ErrorMessageOf([] { TVideoFrameTiming(0, 100, 44100, 0); }), HasSubstr("frame rate"));
}

TEST(VideoExportPlanTest, SongStretchPadsWithSilenceOutsideTheSong)
{
    // Ten stereo 16-bit frames of 4 bytes. The bytes run from 1 to 40, so no song byte can be
    // mistaken for the zeros of silence.
    std::vector<uint8_t> song(10 * 4);
    for (size_t i = 0; i < song.size(); ++i)
        song[i] = static_cast<uint8_t>(i + 1);
    // Inside.
    std::vector<uint8_t> inside = SongStretch(song.data(), 10, 2, 3);
    EXPECT_EQ(inside, std::vector<uint8_t>(song.begin() + 8, song.begin() + 20));
    // Running past the end.
    std::vector<uint8_t> past = SongStretch(song.data(), 10, 8, 4);
    // Only frames 8 and 9 of the four requested exist: bytes 33 to 40, then 8 zeros. The size is
    // asserted first because the next lines index into the result.
    ASSERT_EQ(past.size(), 16u);
    EXPECT_EQ(past[0], 33);
    EXPECT_EQ(past[7], 40);
    EXPECT_TRUE(std::all_of(past.begin() + 8, past.end(), [](uint8_t b) { return b == 0; }));
    // Wholly outside, and no song at all.
    EXPECT_EQ(SongStretch(song.data(), 10, 20, 2), std::vector<uint8_t>(8, 0));
    EXPECT_EQ(SongStretch(nullptr, 0, 0, 2), std::vector<uint8_t>(8, 0));
}

TEST(VideoExportPlanTest, OddSizesAreRoundedDownToEven)
{
    EXPECT_EQ(EvenVideoDimension(1280), 1280);
    EXPECT_EQ(EvenVideoDimension(721), 720);
    EXPECT_EQ(EvenVideoDimension(3), 2);
    // Rounding down would give 0 here, so 2 is the smallest size returned.
    EXPECT_EQ(EvenVideoDimension(1), 2);
}

TEST(VideoExportPlanTest, ContainerFollowsTheName)
{
    EXPECT_EQ(VideoContainerForPath("a/intro.mp4"), TVideoContainer::Mp4);
    // The extension is matched regardless of case.
    EXPECT_EQ(VideoContainerForPath("intro.MKV"), TVideoContainer::Mkv);
    // A name without an extension stands for a folder of pictures, with or without a trailing
    // slash.
    EXPECT_EQ(VideoContainerForPath("frames"), TVideoContainer::PngSequence);
    EXPECT_EQ(VideoContainerForPath("out/frames/"), TVideoContainer::PngSequence);
    EXPECT_THAT(ErrorMessageOf([] { VideoContainerForPath("intro.avi"); }), HasSubstr("neither an .mp4 nor an .mkv"));
}

// The arguments that follow AOption.
std::string ValueOf(const std::vector<std::string>& AArguments, const std::string& AOption, int ANth = 0)
{
    // ANth counts down only on a matching option, because && skips the decrement otherwise: with
    // 1, the first match is passed over and the second returned. Stopping one short of the end
    // keeps the value's index in range.
    for (size_t i = 0; i + 1 < AArguments.size(); ++i)
        if (AArguments[i] == AOption && ANth-- == 0)
            return AArguments[i + 1];
    return "<none>";
}

TEST(VideoExportPlanTest, FfmpegCommandLine)
{
    TVideoExportSettings settings;
    settings.FramesPerSecond = 50;
    settings.Crf = 23;
    // A name that looks like an option, relative to the current folder.
    const std::vector<std::string> mp4 = FfmpegArguments(settings, 64, 48, "/tmp/w/song.wav", "-intro.mp4");
    const std::string cwd = std::filesystem::current_path().string();
    // The absolute path behind "file:" keeps ffmpeg from reading the leading dash as an option.
    EXPECT_EQ(mp4.back(), "file:" + cwd + "/-intro.mp4");
    EXPECT_EQ(ValueOf(mp4, "-i", 0), "pipe:0");
    EXPECT_EQ(ValueOf(mp4, "-i", 1), "file:/tmp/w/song.wav");
    // Order matters in ffmpeg's arguments: an option applies to the next file named. The first -f
    // and -pix_fmt describe the raw frames on the pipe, the second ones the output.
    EXPECT_EQ(ValueOf(mp4, "-f", 0), "rawvideo");
    EXPECT_EQ(ValueOf(mp4, "-pix_fmt", 0), "rgba");
    EXPECT_EQ(ValueOf(mp4, "-video_size"), "64x48");
    EXPECT_EQ(ValueOf(mp4, "-framerate"), "50");
    EXPECT_EQ(ValueOf(mp4, "-c:v"), "libx264");
    EXPECT_EQ(ValueOf(mp4, "-crf"), "23");
    EXPECT_EQ(ValueOf(mp4, "-pix_fmt", 1), "yuv420p");
    EXPECT_EQ(ValueOf(mp4, "-c:a"), "aac");
    EXPECT_EQ(ValueOf(mp4, "-f", 1), "mp4");
    // This option takes no value, so ValueOf cannot check it. Standard input carries the frames,
    // and ffmpeg must not read it for key presses.
    EXPECT_NE(std::find(mp4.begin(), mp4.end(), "-nostdin"), mp4.end());

    settings.Container = TVideoContainer::Mkv;
    const std::vector<std::string> mkv = FfmpegArguments(settings, 64, 48, "/tmp/w/song.wav", "/v/.x.partial-1");
    // The temporary name has no extension that ffmpeg could derive the format from, so -f has to
    // state it.
    EXPECT_EQ(ValueOf(mkv, "-f", 1), "matroska");
    EXPECT_EQ(mkv.back(), "file:/v/.x.partial-1");
    EXPECT_THAT(FfmpegMissingMessage(), HasSubstr("Debian package \"ffmpeg\""));
}

TEST(VideoExportProgressTest, TimeLeftFollowsThePaceSoFar)
{
    TVideoExportProgress progress;
    progress.FrameCount = 60;
    // With no frame done there is no pace to go by; a negative value means unknown, and the text
    // then leaves the time out.
    EXPECT_LT(progress.SecondsLeft(), 0);
    EXPECT_EQ(progress.Text(), "Frame 0 of 60");
    progress.FramesDone = 15;
    progress.ElapsedSeconds = 5;
    // 15 frames in 5 s is 3 per second, so the remaining 45 take 15 s.
    EXPECT_DOUBLE_EQ(progress.SecondsLeft(), 15);
    EXPECT_DOUBLE_EQ(progress.Fraction(), 0.25);
    EXPECT_EQ(progress.Text(), "Frame 15 of 60, about 0:15 left");
    progress.FramesDone = 60;
    EXPECT_DOUBLE_EQ(progress.SecondsLeft(), 0);
    EXPECT_DOUBLE_EQ(progress.Fraction(), 1);

    EXPECT_EQ(FormatTimeLeft(0), "0:00");
    // Part seconds are rounded up, so 0:00 appears only when nothing is left; 59.5 carries over
    // into the minutes.
    EXPECT_EQ(FormatTimeLeft(0.2), "0:01");
    EXPECT_EQ(FormatTimeLeft(59.5), "1:00");
    EXPECT_EQ(FormatTimeLeft(3 * 3600 + 62), "3:01:02");
}

uint32_t BigEndian(const std::string& AData, size_t AAt)
{
    // Read as unsigned bytes, since a signed char of 0x80 or more would spread its sign into the
    // higher bits. The caller ensures that four bytes follow AAt.
    const auto* p = reinterpret_cast<const uint8_t*>(AData.data() + AAt);
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

TEST(PngFileTest, RowsArePackedAsRGBWithChecksums)
{
    // 3 x 2 pixels: the alpha byte is left out.
    const uint8_t rgba[] = {1, 2, 3, 255, 4, 5, 6, 0, 7, 8, 9, 9, 10, 11, 12, 1, 13, 14, 15, 2, 16, 17, 18, 3};
    const std::string png = EncodePngRGB(rgba, 3, 2);
    ASSERT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    // The 8-byte signature and a 4-byte length come first, which puts the type at 12, the width at
    // 16 and the height at 20.
    EXPECT_EQ(png.substr(12, 4), "IHDR");
    EXPECT_EQ(BigEndian(png, 16), 3u);
    EXPECT_EQ(BigEndian(png, 20), 2u);
    // 8 bits per channel, and below it colour type 2, which is RGB without alpha.
    EXPECT_EQ(png[24], 8);
    EXPECT_EQ(png[25], 2);
    // Every chunk's checksum covers its type and data.
    size_t at = 8;
    std::string pixels;
    while (at < png.size()) {
        const uint32_t length = BigEndian(png, at);
        const std::string type = png.substr(at + 4, 4);
        // The checksum starts at the type, hence length + 4; the length field itself is not
        // covered.
        const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(png.data() + at + 4), length + 4);
        EXPECT_EQ(BigEndian(png, at + 8 + length), uint32_t(crc)) << type;
        if (type == "IDAT") {
            // Two rows, each one filter byte plus 3 pixels of 3 bytes. uncompress takes rawSize as
            // the room available and sets it to the bytes written.
            std::string raw(2 * (1 + 9), '\0');
            uLongf rawSize = raw.size();
            ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(raw.data()), &rawSize,
                                 reinterpret_cast<const Bytef*>(png.data() + at + 8), length),
                      Z_OK);
            pixels = raw.substr(0, rawSize);
        }
        // Length, type and checksum take 4 bytes each around the data.
        at += 12 + length;
    }
    // IEND carries no data, so its type and checksum are the last 8 bytes.
    EXPECT_EQ(png.substr(png.size() - 8, 4), "IEND");
    // The 0 before each row is PNG's filter type "none"; the alpha values are gone.
    const uint8_t expected[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 10, 11, 12, 13, 14, 15, 16, 17, 18};
    EXPECT_EQ(pixels, std::string(reinterpret_cast<const char*>(expected), sizeof expected));
    EXPECT_THAT(ErrorMessageOf([] { EncodePngRGB(nullptr, 0, 4); }), HasSubstr("at least 1 x 1"));
}

} // namespace
