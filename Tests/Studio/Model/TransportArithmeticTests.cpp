/*
 * Checks the transport's arithmetic through free functions that take plain values, so no player or
 * window is needed. Most tests walk a table of cases, and each failure message prints the inputs
 * of the case that broke. The expected values pin down rounding and degenerate input as well as
 * the ordinary results.
 */
#include "Model/UTransport.h"

#include <gtest/gtest.h>

TEST(Transport, SeekStepIsAQuarterSecondWhilePlayingAndAHundredthWhilePaused)
{
    struct Case { uint32_t Rate; bool Playing; uint32_t Step; };
    // The step is cut to whole frames: 22050 / 4 = 5512.5 gives 5512, and 22050 / 100 = 220.5
    // gives 220.
    for (const Case& c : {Case{44100, true, 11025}, Case{44100, false, 441}, Case{48000, true, 12000},
             Case{48000, false, 480}, Case{22050, true, 5512}, Case{22050, false, 220}, Case{0, true, 0}})
        EXPECT_EQ(SeekStep(c.Rate, c.Playing), c.Step) << c.Rate << (c.Playing ? " playing" : " paused");
}

TEST(Transport, BiggerJumpMovesByTheDividerWhilePlayingAndSnapsToItsGridWhilePaused)
{
    struct Case { int32_t Position; float Divider; bool Playing; bool Forward; std::optional<int32_t> Target; };
    const Case cases[] = {
        {50000, 22050, false, false, 44100}, // back to the grid line before
        {44100, 22050, false, false, 22050}, // on a line: the one before it
        {44100, 22050, false, true, 66150},  // on a line: the one after it
        {50000, 22050, false, true, 66150},
        {1, 22050, false, false, 0},
        {0, 22050, false, false, 0}, // nothing before the start to go to
        {50000, 22050.9f, false, false, 44100}, // the divider counts in whole frames
        {50000, 22050, true, false, 27950},
        {50000, 22050, true, true, 72050},
        {50000, 0.5f, false, true, std::nullopt}, // no grid below one frame
        {50000, 0.5f, false, false, std::nullopt},
        {50000, 0.5f, true, true, 50000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BiggerJumpTarget(c.Position, c.Divider, c.Playing, c.Forward), c.Target)
            << c.Position << " by " << c.Divider << (c.Playing ? " playing" : " paused") << (c.Forward ? " forward" : " back");
}

TEST(Transport, TimeDisplayShowsTheSampleAndTheMusicalTimeWithFourDecimals)
{
    EXPECT_EQ(TimeDisplayText(0, 0), "Audio sample: 0\nTime: 0.0000");
    EXPECT_EQ(TimeDisplayText(33075, 1.5f), "Audio sample: 33075\nTime: 1.5000");
    struct Case { float Value; const char* Text; };
    // 1234.56789 becomes 1234.5700: six significant digits are kept, then padded to four decimals.
    // A tiny negative value loses its minus sign.
    for (const Case& c : {Case{12.34567f, "12.3457"}, Case{1234.56789f, "1234.5700"}, Case{0.000012345f, "0.0000"},
             Case{-2.5f, "-2.5000"}, Case{-0.00001f, "0.0000"}, Case{31.99999f, "32.0000"}})
        EXPECT_EQ(FormatMusicalTime(c.Value), c.Text) << c.Value;
}

TEST(Transport, MinorRulerUnitIsABeatOnlyWhenTheTimeBaseIsBars)
{
    struct Case { const char* Base; const char* Beats; float Divider; float Unit; };
    // Blanks around the beat count are accepted and 100 / 3 is cut to 33. Unreadable beats leave
    // the whole divider as unit, while "0" gives 0.
    for (const Case& c : {Case{"bars", "4", 88200, 22050}, Case{"bars", " 3 ", 100, 33}, Case{"bars", "", 88200, 88200},
             Case{"bars", "four", 88200, 88200}, Case{"bars", "0", 88200, 0}, Case{"beats", "4", 22050, 0},
             Case{"Bars", "4", 88200, 0}, Case{"seconds", "4", 1, 0}})
        EXPECT_EQ(MinorRulerUnit(c.Base, c.Beats, c.Divider), c.Unit) << c.Base << " / '" << c.Beats << "'";
}
