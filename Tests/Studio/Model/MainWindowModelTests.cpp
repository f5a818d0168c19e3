/*
 * Checks helpers that need no window: a list of configurations is built from root paths and
 * compared row by row, and the music helpers turn sample counts, a tempo and typed numbers into
 * texts or dividers. The tests share no state, so each stands alone.
 */
#include "Model/UConfigList.h"
#include "Engine/UMusicValues.h"

#include <gtest/gtest.h>

namespace {

TEST(ConfigListTest, ConfigurationsFollowTheirParentsIndentedByDepth) {
    // Sorting and matching ignore case: b.config comes before Main.config, and
    // main.config\Alpha.config is placed under Main.config.
    const auto items = ConfigListItemsFromRootPaths(
        {"Main.config\\Minified.config\\Tiny.config", "b.config", "Main.config", "main.config\\Alpha.config",
         "Main.config\\Minified.config", "A.config"});
    const std::vector<TConfigListItem> expected = {
        {"A.config", 0},     {"b.config", 0},         {"Main.config", 0},
        {"Alpha.config", 1}, {"Minified.config", 1}, {"Tiny.config", 2},
    };
    EXPECT_EQ(items, expected);
    EXPECT_EQ(ConfigListItemTextLeft(0), 2);
    EXPECT_EQ(ConfigListItemTextLeft(2), 30);
}

TEST(MusicValuesTest, LengthRoundsUpToWholeSeconds) {
    EXPECT_EQ(FormatMusicLengthMinutesSeconds(44100 * 60, 44100), "1 m 0 s");
    // One sample short of 60 seconds rounds up to 60; one sample over gives 61.
    EXPECT_EQ(FormatMusicLengthMinutesSeconds(44100 * 60 - 1, 44100), "1 m 0 s");
    EXPECT_EQ(FormatMusicLengthMinutesSeconds(44100 * 60 + 1, 44100), "1 m 1 s");
    EXPECT_EQ(FormatMusicLengthMinutesSeconds(1, 44100), "0 m 1 s");
}

TEST(MusicValuesTest, TimeBasesGiveTheirDividers) {
    struct TCase {
        const char* TimeBase;
        double Expected;
    };
    // At 120 beats a minute and 44100 samples a second, a beat is 44100 * 60 / 120 = 22050
    // samples, and a bar of four beats is 88200.
    for (const TCase& c : {TCase{"beats", 22050.0}, TCase{"bars", 88200.0}, TCase{"seconds", 44100.0}}) {
        double divider = 0;
        ASSERT_TRUE(ComputedTimeDivider(c.TimeBase, 44100, 120.0f, 4.0, divider)) << c.TimeBase;
        EXPECT_EQ(FormatFixed3(divider), FormatFixed3(c.Expected)) << c.TimeBase;
        EXPECT_EQ(TruncatedIntegerText(FormatFixed3(divider)), std::to_string(int64_t(c.Expected))) << c.TimeBase;
    }
    double divider = 0;
    EXPECT_FALSE(ComputedTimeDivider("custom", 44100, 120.0f, 4.0, divider));
    EXPECT_FALSE(ComputedTimeDivider("fortnights", 44100, 120.0f, 4.0, divider));
    // A tempo of 0 is refused, as the beat length would need a division by it.
    EXPECT_FALSE(ComputedTimeDivider("beats", 44100, 0.0f, 4.0, divider));
    EXPECT_EQ(FormatFixed3(22050), "22050.000");
    EXPECT_EQ(FormatFixed3(1.0 / 3), "0.333");
}

TEST(MusicValuesTest, NumbersAreReadWithADecimalPointOnlyWhenTheWholeTextIsOne) {
    EXPECT_DOUBLE_EQ(StrToFloatStrict("4"), 4.0);
    EXPECT_DOUBLE_EQ(StrToFloatStrict(" -2.5 "), -2.5);
    EXPECT_THROW(StrToFloatStrict(""), std::exception);
    EXPECT_THROW(StrToFloatStrict("4,5"), std::exception);
    EXPECT_THROW(StrToFloatStrict("x"), std::exception);
    // Cut toward zero; rounding down would give -8.
    EXPECT_EQ(TruncatedIntegerText("-7.9"), "-7");
}

} // namespace
