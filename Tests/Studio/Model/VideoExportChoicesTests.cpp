// The choices of the "Export video..." dialog and the settings they make.

#include "Model/UVideoExportChoices.h"
#include "Support/TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using testing::ElementsAre;
using testing::HasSubstr;

namespace {

// Both ranges count audio frames at 44100 a second: 83 s is captioned 1:23.0, and the extra 22050
// frames put the loop's end at 12.5 s.
const TVideoExportChoices::TRange PRODUCTION {0, 44100 * 83};
const TVideoExportChoices::TRange LOOP {44100 * 4, 44100 * 12 + 22050};

TEST(VideoExportChoicesTest, ConfigurationsResolutionAndWholeProductionComeFirst)
{
    const TVideoExportChoices choices({800, 600}, PRODUCTION, LOOP, 44100, "/p/intro.mp4");
    EXPECT_THAT(choices.SizeCaptions(),
                ElementsAre("Configuration's resolution (800 \u00d7 600)", "1280 \u00d7 720", "1920 \u00d7 1080",
                            "3840 \u00d7 2160"));
    EXPECT_THAT(choices.FramesPerSecondCaptions(), ElementsAre("60 fps", "30 fps", "50 fps", "24 fps"));
    EXPECT_THAT(choices.RangeCaptions(),
                ElementsAre("Whole production (0:00.0 to 1:23.0)", "Loop range (0:04.0 to 0:12.5)"));
    EXPECT_EQ(choices.FormatCaptions().size(), 3u);

    // After the file name come the indices of format, size, frame rate and range, each counting
    // from 0 in the order of its captions.
    const TVideoExportSettings defaults = choices.Settings("/p/intro.mp4", 0, 0, 0, 0);
    EXPECT_EQ(defaults.Container, TVideoContainer::Mp4);
    EXPECT_EQ(defaults.Width, 800);
    EXPECT_EQ(defaults.Height, 600);
    EXPECT_EQ(defaults.FramesPerSecond, 60);
    EXPECT_EQ(defaults.FromAudioFrame, 0);
    EXPECT_EQ(defaults.ToAudioFrame, PRODUCTION.To);

    // A different index in nearly every place shows that none is mixed up with another: size 3 is
    // 3840 wide, rate 3 is 24 fps and range 1 is the loop.
    const TVideoExportSettings other = choices.Settings("/p/frames", 2, 3, 3, 1);
    EXPECT_EQ(other.Container, TVideoContainer::PngSequence);
    EXPECT_EQ(other.Width, 3840);
    EXPECT_EQ(other.Height, 2160);
    EXPECT_EQ(other.FramesPerSecond, 24);
    EXPECT_EQ(other.FromAudioFrame, LOOP.From);
    EXPECT_EQ(other.ToAudioFrame, LOOP.To);
}

TEST(VideoExportChoicesTest, WithoutResolutionOrLoopThoseEntriesAreLeftOut)
{
    // A loop that starts where it ends counts as no loop. Leaving entries out moves the later ones
    // up, so size 0 is now 1280 wide and size 3 no longer exists.
    const TVideoExportChoices choices({0, 0}, PRODUCTION, {500, 500}, 44100, "/p/intro.mp4");
    EXPECT_THAT(choices.SizeCaptions(), ElementsAre("1280 \u00d7 720", "1920 \u00d7 1080", "3840 \u00d7 2160"));
    EXPECT_EQ(choices.RangeCaptions().size(), 1u);
    EXPECT_EQ(choices.Settings("a.mp4", 0, 0, 0, 0).Width, 1280);
    // An index past the end of its list raises an error naming the choice to make; it is not
    // clamped to the last entry.
    EXPECT_THAT(ErrorMessageOf([&] { choices.Settings("a.mp4", 0, 0, 0, 1); }), HasSubstr("Choose a range"));
    EXPECT_THAT(ErrorMessageOf([&] { choices.Settings("a.mp4", 0, 3, 0, 0); }), HasSubstr("Choose a size"));
    EXPECT_THAT(ErrorMessageOf([&] { choices.Settings("", 0, 0, 0, 0); }), HasSubstr("Choose a file name"));
}

TEST(VideoExportChoicesTest, FileNameFollowsTheFormat)
{
    // Format 2 is the PNG sequence, whose name has no extension. An empty name stays empty, so it
    // doesn't turn into a bare ".mp4".
    EXPECT_EQ(TVideoExportChoices::FileNameForFormat("/p/intro.mp4", 1), "/p/intro.mkv");
    EXPECT_EQ(TVideoExportChoices::FileNameForFormat("/p/intro.mkv", 2), "/p/intro");
    EXPECT_EQ(TVideoExportChoices::FileNameForFormat("/p/intro", 0), "/p/intro.mp4");
    EXPECT_EQ(TVideoExportChoices::FileNameForFormat("", 0), "");
}

} // namespace
