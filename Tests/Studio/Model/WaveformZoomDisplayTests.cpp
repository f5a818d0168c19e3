/*
 * Exercises the waveform strip, its column cache and its two rulers by drawing into a canvas in
 * memory and reading back pixels, texts and fill counts. The helpers build synthetic stereo audio,
 * hand it to a display, paint, and list the rows or columns that got a given colour. Repeated
 * paints matter: one paint finds how far the rendered sound reaches, later ones fill the cache up
 * to there, and a full cache allows narrow repaints. Expected positions follow from the frames per
 * column, with frame 0 drawn at column 1.
 */
#include "Model/UMemoryCanvas.h"
#include "Model/UWaveformZoomDisplay.h"

#include "Common/UExceptions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

namespace {

using Display = TWaveformZoomDisplay;
// Canvases are filled with this colour beforehand, so a pixel that still has it was never drawn
// on.
constexpr TCanvasColor UNPAINTED{1, 2, 3};

// Interleaved stereo audio of AFrames frames; frames from ASoundFrom on (up to ASoundTo)
// swing between -AAmplitude (left) and +AAmplitude (right), the rest is silent.
std::vector<int16_t> Audio(int32_t AFrames, int16_t AAmplitude, int32_t ASoundFrom = 0, int32_t ASoundTo = -1)
{
    std::vector<int16_t> samples(static_cast<size_t>(AFrames) * 2, 0);
    if (ASoundTo < 0)
        ASoundTo = AFrames;
    // ASoundTo is exclusive and is not clipped, so it must not exceed AFrames.
    for (int32_t frame = ASoundFrom; frame < ASoundTo; ++frame) {
        // The channels swing in opposite directions: a column's minimum comes from the left one
        // and its maximum from the right, so a display that read just one channel would show half
        // the wave.
        samples[2 * frame] = static_cast<int16_t>(-AAmplitude);
        samples[2 * frame + 1] = AAmplitude;
    }
    return samples;
}

// A display AWidth columns wide over the samples, with the playback position at APosition.
void Attach(Display& ADisplay, const std::vector<int16_t>& ASamples, int32_t AWidth, int32_t AHeight = 100,
    int32_t APosition = -1)
{
    ADisplay.SetWidth(AWidth);
    ADisplay.SetHeight(AHeight);
    // The display reads the vector's memory in place: a test below rewrites the samples between
    // two paints and sees the change. The vector must therefore outlive the display's use of it
    // and must not reallocate.
    ADisplay.SetAudioBuffer(ASamples.data());
    // The buffer length counts single samples of both channels, not frames: 100000 frames make a
    // length of 200000.
    ADisplay.SetBufferLength(static_cast<int32_t>(ASamples.size()));
    ADisplay.SetCurrentPlaybackPosition(APosition);
}

// Paints the strip the way the owner does: into a box of the display's size (one column more
// is drawn than the box has; the canvas keeps it so tests can see it).
void PaintStrip(Display& ADisplay, TMemoryCanvas& ACanvas)
{
    // The right and bottom edges of the box are drawn too, which is why the canvases are one
    // column wider, and mostly one row higher, than the display.
    ADisplay.DrawWaveformBitmap(ACanvas, {0, 0, ADisplay.GetWidth(), ADisplay.GetHeight()});
}

// Rows of column AX in each colour.
std::vector<int32_t> RowsIn(const TMemoryCanvas& ACanvas, int32_t AX, TCanvasColor AColor)
{
    std::vector<int32_t> rows;
    for (int32_t y = 0; y < ACanvas.Height(); ++y)
        if (ACanvas.Pixel(AX, y) == AColor)
            rows.push_back(y);
    return rows;
}

// Columns come in ascending order, so front() and back() are the leftmost and rightmost match. One
// row through a ruler's ticks is enough to find all their positions.
std::vector<int32_t> ColumnsWithColorInRow(const TMemoryCanvas& ACanvas, int32_t AY, TCanvasColor AColor)
{
    std::vector<int32_t> columns;
    for (int32_t x = 0; x < ACanvas.Width(); ++x)
        if (ACanvas.Pixel(x, AY) == AColor)
            columns.push_back(x);
    return columns;
}

} // namespace

// ---- the cache ----

TEST(WaveformDisplayCache, ReadsAndWritesOnlyInsideItsSlotsAndCachedColumns)
{
    TWaveformDisplayCache cache;
    EXPECT_EQ(cache.GetAllocatedLengthPixelPositions(), 2000);
    // The value is stored although column 5 is not cached yet; reading is what the cached length
    // holds back. With a cached length of 6, columns 0 to 5 become readable and the stored value
    // appears.
    cache.SetValues(5, {-7, 9});
    cache.SetValues(-1, {-1, 1});   // ignored
    cache.SetValues(2000, {-1, 1}); // ignored
    EXPECT_EQ(cache.GetValues(5), ZERO_DISPLAY_CACHE_VALUE) << "not cached yet";
    cache.SetCachedLengthPixelPositions(6);
    EXPECT_EQ(cache.GetValues(5), (TWaveformDisplayCacheValue{-7, 9}));
    // A cached length beyond the 2000 slots must not open up column 2000: reads are bound by the
    // slots as well.
    cache.SetCachedLengthPixelPositions(3000);
    EXPECT_EQ(cache.GetValues(2000), ZERO_DISPLAY_CACHE_VALUE);
    EXPECT_EQ(cache.GetValues(-1), ZERO_DISPLAY_CACHE_VALUE);
}

TEST(WaveformDisplayCache, ANewLengthEmptiesItAndGrowsTheSlotsOnlyWhenNeeded)
{
    TWaveformDisplayCache cache;
    cache.SetLengthPixelPositions(800);
    cache.SetCachedLengthPixelPositions(800);
    cache.SetLengthPixelPositions(800); // unchanged: keeps the cache
    EXPECT_EQ(cache.GetCachedLengthPixelPositions(), 800);
    // A different length makes the old columns meaningless, so the cached length drops to 0, but
    // 1200 columns still fit into the 2000 slots and nothing has to grow.
    cache.SetLengthPixelPositions(1200);
    EXPECT_EQ(cache.GetCachedLengthPixelPositions(), 0);
    EXPECT_EQ(cache.GetAllocatedLengthPixelPositions(), 2000);
    cache.SetLengthPixelPositions(2500);
    EXPECT_EQ(cache.GetAllocatedLengthPixelPositions(), 2500);
    cache.SetLengthPixelPositions(100);
    EXPECT_EQ(cache.GetAllocatedLengthPixelPositions(), 2500) << "never shrinks";
    // The inner handler checks the message and throws again, so that EXPECT_THROW still sees the
    // exception and fails if none came.
    EXPECT_THROW(
        {
            try {
                cache.Reallocate(-1);
            } catch (const Exception& error) {
                EXPECT_STREQ(error.what(), "memory allocation ouch panic");
                throw;
            }
        },
        Exception);
}

TEST(WaveformDisplayCache, PeaksOfBothChannelsStartAtZeroAndStopAtTheBufferEnd)
{
    const std::vector<int16_t> samples{100, 200, -300, 50, 7, 8, -9000, 9000};
    struct Case { int32_t Start; int32_t Count; TWaveformDisplayCacheValue Value; };
    // Start and Count are in single samples, not frames. The peaks begin at zero, so {100, 200}
    // gives a minimum of 0 and not 100. A count of 100 from sample 4 ends with the eighth sample.
    for (const Case& c : {Case{0, 2, {0, 200}}, Case{0, 4, {-300, 200}}, Case{4, 2, {0, 8}}, Case{4, 100, {-9000, 9000}},
             Case{2, 0, {0, 0}}}) {
        TWaveformDisplayCache cache;
        cache.SetCachedLengthPixelPositions(1);
        cache.CalculateValueForPixelPosition(0, samples.data(), 8, c.Start, c.Count);
        EXPECT_EQ(cache.GetValues(0), c.Value) << c.Start << "+" << c.Count;
    }
    TWaveformDisplayCache cache;
    cache.SetCachedLengthPixelPositions(1);
    // A value other than zero is put in first, so that a skipped calculation can be told from one
    // that wrote empty peaks.
    cache.SetValues(0, {-1, 1});
    cache.CalculateValueForPixelPosition(0, samples.data(), 8, 8, 2); // starts at the end
    cache.CalculateValueForPixelPosition(0, nullptr, 8, 0, 2);
    EXPECT_EQ(cache.GetValues(0), (TWaveformDisplayCacheValue{-1, 1})) << "left alone";
}

// ---- coordinates ----

TEST(WaveformZoomDisplay, ConvertsBetweenColumnsAndFrames)
{
    Display display;
    display.SetWidth(1000);
    // 4410000 frames over 1000 columns are 4410 frames a column.
    display.SetBufferLength(2 * 4410000);
    struct Case { int32_t Frame; int32_t X; };
    // The column is the quotient rounded down, plus 1: frame 4409 is still in column 1 and frame
    // 4410 starts column 2. Negative frames go left of it, -4410 to column 0.
    for (const Case& c : {Case{0, 1}, Case{4409, 1}, Case{4410, 2}, Case{441000, 101}, Case{4410000, 1001},
             Case{-4410, 0}, Case{-8820, -1}})
        EXPECT_EQ(display.GetDisplayXForAudioPosition(c.Frame), c.X) << c.Frame;
    // The way back has no such offset: column 100 gives frame 441000, while that frame is drawn at
    // column 101. A round trip therefore doesn't return to the same column.
    for (const Case& c : {Case{0, 0}, Case{4410, 1}, Case{441000, 100}, Case{4410000, 1000}})
        EXPECT_EQ(display.GetAudioPositionForDisplayPoint(c.X, 77), c.Frame) << c.X;

    // Without audio there is nothing to divide by, and each frame maps to 0 instead.
    display.SetBufferLength(0);
    EXPECT_EQ(display.GetDisplayXForAudioPosition(12345), 0);
    for (int32_t width : {0, -5}) {
        // The buffer is still empty here, so the width has to be checked before the early answer
        // for an empty buffer.
        display.SetWidth(width);
        // The unary plus turns both lambdas into plain function pointers; without it they have
        // different types and can't share one list.
        for (auto convert : {+[](const Display& d) { d.GetDisplayXForAudioPosition(1); },
                 +[](const Display& d) { d.GetAudioPositionForDisplayPoint(1, 1); }}) {
            try {
                convert(display);
                ADD_FAILURE() << "no error with width " << width;
            } catch (const Exception& error) {
                EXPECT_STREQ(error.what(), "No can do zero width display what");
            }
        }
    }
}

TEST(WaveformZoomDisplay, TickNumbersCountWholeUnits)
{
    Display display;
    display.SetRulerMajorUnitDuration(88200);
    // With so small a unit, frame 1000000 would be tick number 20 billion, so the display gives 0
    // instead of dividing.
    display.SetRulerMinorUnitDuration(0.00005f);
    display.SetSamplesPerSecond(44100);
    EXPECT_EQ(display.GetMajorTickNumber(-1), 0);
    EXPECT_EQ(display.GetMajorTickNumber(88199), 0);
    EXPECT_EQ(display.GetMajorTickNumber(176400), 2);
    EXPECT_EQ(display.GetMinorTickNumber(1e6f), 0) << "a unit below 0.0001 has no ticks";
    EXPECT_EQ(display.GetRuler2MajorTickNumber(440999), 0);
    // The second ruler counts seconds, its major ticks in steps of ten: 1000000 / 44100 = 22.7 s
    // gives major tick 20 and minor tick 22.
    EXPECT_EQ(display.GetRuler2MajorTickNumber(441000), 10);
    EXPECT_EQ(display.GetRuler2MajorTickNumber(1000000), 20);
    EXPECT_EQ(display.GetRuler2MinorTickNumber(1000000), 22);
    // A sample rate of 0 yields tick 0 rather than a division by zero.
    display.SetSamplesPerSecond(0);
    EXPECT_EQ(display.GetRuler2MajorTickNumber(1000000), 0);
    EXPECT_EQ(display.GetRuler2MinorTickNumber(1000000), 0);
}

TEST(WaveformZoomDisplay, RepaintRectIsTheWholeStripUntilFullyCachedThenABandAroundBothPositions)
{
    // 100 frames a column: position 0 lies in column 1 and frame 50000 in column 501.
    const auto samples = Audio(100000, 1000);
    Display display;
    Attach(display, samples, 1000, 80, 0);
    EXPECT_EQ(display.GetRectForDrawing(50000), (TCanvasRect{0, 0, 1001, 80})) << "nothing cached yet";

    // Reported before the paint, this lets a single paint cache the whole strip; the narrow band
    // is given only after that.
    display.SetAudioRenderingIsFinished(true);
    TMemoryCanvas canvas(1001, 81);
    PaintStrip(display, canvas);
    ASSERT_TRUE(display.GetFullyCached());
    EXPECT_EQ(display.GetLastDrawnPlaybackPosition(), 0);
    // Frame 3000 is column 31: the band reaches 10 columns beyond both ends, but not past the left edge.
    EXPECT_EQ(display.GetRectForDrawing(3000), (TCanvasRect{0, 0, 41, 80}));
    // Near the right edge the band stops at the width + 1.
    display.SetCurrentPlaybackPosition(99900);
    PaintStrip(display, canvas);
    // Both 99900 and 99950 fall into column 1000, so the band starts at 990 and its right edge,
    // 1010, is cut to 1001.
    EXPECT_EQ(display.GetRectForDrawing(99950), (TCanvasRect{990, 0, 1001, 80}));
    // Asking for a rectangle doesn't move the last drawn position: the band still runs from 99900,
    // now back to column 501, less 10.
    EXPECT_EQ(display.GetRectForDrawing(50000), (TCanvasRect{491, 0, 1001, 80})) << "backwards too";

    // Reset forgets the last drawn position along with the cache, so there is no old position left
    // to build a band from.
    display.Reset();
    EXPECT_FALSE(display.GetFullyCached());
    EXPECT_EQ(display.GetLastDrawnPlaybackPosition(), -1);
    EXPECT_EQ(display.GetRectForDrawing(3000), (TCanvasRect{0, 0, 1001, 80}));
}

// ---- the waveform ----

TEST(WaveformZoomDisplay, AnEmptyBufferDrawsNoWaveformAndRulersWithoutTicksOrShading)
{
    Display display;
    display.SetWidth(50);
    display.SetRulerMajorUnitDuration(100);
    display.SetSamplesPerSecond(44100);
    // Locators that would shade columns if there were audio: the background rows checked below
    // must stay plain all the same.
    display.SetLeftLoopLocatorPos(10);
    display.SetRightLoopLocatorPos(40);
    TMemoryCanvas strip(51, 41, UNPAINTED);
    display.DrawWaveformBitmap(strip, {0, 0, 50, 40});
    // Not even the black background is filled, so the strip keeps whatever was there before.
    EXPECT_EQ(strip.FillCount(), 0);

    TMemoryCanvas top(51, 20, UNPAINTED);
    display.DrawTopRuler(top, {0, 0, 50, 20});
    EXPECT_EQ(ColumnsWithColorInRow(top, 0, Display::RULER_BACKGROUND_COLOR).size(), 51u);
    EXPECT_EQ(ColumnsWithColorInRow(top, 18, Display::RULER_BACKGROUND_COLOR).size(), 51u);
    EXPECT_EQ(top.Pixel(0, 19), UNPAINTED) << "the band ends after row 18";
    EXPECT_TRUE(top.Texts().empty());

    TMemoryCanvas bottom(51, 21, UNPAINTED);
    display.DrawBottomRuler(bottom, {0, 0, 50, 20});
    // The lower ruler's band is measured from the bottom of its box: it starts at row 20 - 18 = 2
    // and includes row 20, hence the canvas of 21 rows.
    EXPECT_EQ(bottom.Pixel(0, 1), UNPAINTED);
    EXPECT_EQ(ColumnsWithColorInRow(bottom, 2, Display::RULER2_BACKGROUND_COLOR).size(), 51u);
    EXPECT_EQ(ColumnsWithColorInRow(bottom, 20, Display::RULER2_BACKGROUND_COLOR).size(), 51u);
    EXPECT_TRUE(bottom.Texts().empty());
}

TEST(WaveformZoomDisplay, ColumnsShowThePeaksBrightUpToThePlaybackPositionAndDarkAfter)
{
    // Left channel at -16384 and right at +16384 throughout: one quarter of the height is black above and below.
    const auto samples = Audio(100000, 16384);
    Display display;
    Attach(display, samples, 100, 100, 50000);
    display.SetAudioRenderingIsFinished(true);
    TMemoryCanvas canvas(101, 101, UNPAINTED);
    PaintStrip(display, canvas);
    ASSERT_TRUE(display.GetFullyCached());

    // Height 101 rows: low = 16384 * 101 / 65536 = 25, high = 49152 * 101 / 65536 = 75.
    std::vector<int32_t> black;
    for (int32_t y = 0; y < 25; ++y)
        black.push_back(y);
    for (int32_t y = 76; y <= 100; ++y)
        black.push_back(y);
    EXPECT_EQ(RowsIn(canvas, 10, Display::WAVEFORM_BACKGROUND_COLOR), black);
    EXPECT_EQ(RowsIn(canvas, 10, Display::WAVEFORM_PLAYED_COLOR).front(), 25);
    EXPECT_EQ(RowsIn(canvas, 10, Display::WAVEFORM_PLAYED_COLOR).back(), 75);

    // Column x starts at frame 1000 x; bright while 2000 x <= 2 x 50000 + 8000, i.e. up to column 54.
    EXPECT_EQ(canvas.Pixel(0, 50), Display::WAVEFORM_PLAYED_COLOR);
    // Column 54 is exactly on the limit, 108000 <= 108000, and column 55 is the first one past it.
    EXPECT_EQ(canvas.Pixel(54, 50), Display::WAVEFORM_PLAYED_COLOR);
    EXPECT_EQ(canvas.Pixel(55, 50), Display::WAVEFORM_UNPLAYED_COLOR);
    EXPECT_EQ(canvas.Pixel(99, 50), Display::WAVEFORM_UNPLAYED_COLOR);

    // The allowance of 8000 must not be applied to -1: 2 x -1 + 8000 = 7998 would make columns 1
    // to 3 bright as well.
    display.SetCurrentPlaybackPosition(-1); // no position: only the start is bright
    PaintStrip(display, canvas);
    EXPECT_EQ(canvas.Pixel(0, 50), Display::WAVEFORM_PLAYED_COLOR);
    EXPECT_EQ(canvas.Pixel(1, 50), Display::WAVEFORM_UNPLAYED_COLOR);
}

TEST(WaveformZoomDisplay, FullScaleSamplesFillTheColumnFromTopToBottom)
{
    const auto samples = Audio(1000, 32767); // -32767 and +32767
    std::vector<int16_t> extreme = samples;
    // The lowest 16-bit value has no positive counterpart, so Audio can't produce it by negation.
    // It lands in column 0, which spans frames 0 to 99; column 5 shows the ordinary full swing.
    extreme[0] = -32768;
    Display display;
    Attach(display, extreme, 10, 20, 1000);
    TMemoryCanvas canvas(11, 21, UNPAINTED);
    PaintStrip(display, canvas); // sampled directly: nothing cached yet
    // The top row is 0 and the bottom one 65535 * 21 / 65536 = 20, so all 21 rows are bright.
    EXPECT_EQ(RowsIn(canvas, 0, Display::WAVEFORM_PLAYED_COLOR).size(), 21u);
    EXPECT_EQ(RowsIn(canvas, 5, Display::WAVEFORM_PLAYED_COLOR).size(), 21u);
}

TEST(WaveformZoomDisplay, SilenceNeverAdvancesTheRenderingLimitUntilRenderingIsReportedFinished)
{
    // Zero samples look the same as samples the renderer has not written yet, so painting alone
    // can't prove them final.
    const auto silence = Audio(100000, 0);
    Display display;
    Attach(display, silence, 200, 40, 0);
    TMemoryCanvas canvas(201, 41);
    for (int paint = 0; paint < 3; ++paint) {
        PaintStrip(display, canvas);
        // The limit is the index of a column, so a limit of 0 still lets column 0 be cached:
        // length 1, however many paints follow.
        EXPECT_EQ(display.GetCacheCanBeFilledUpToAtLeastPixelPosition(), 0);
        EXPECT_EQ(display.GetCache().GetCachedLengthPixelPositions(), 1);
        EXPECT_FALSE(display.GetFullyCached());
    }
    display.SetAudioRenderingIsFinished(true);
    // The report itself lifts the limit to the last column, 199; the cache is filled by the paint
    // after it.
    EXPECT_EQ(display.GetCacheCanBeFilledUpToAtLeastPixelPosition(), 199);
    PaintStrip(display, canvas);
    EXPECT_TRUE(display.GetFullyCached());
}

TEST(WaveformZoomDisplay, CachesWhatTheRendererHasProvenFinalAndRecomputesTheLastCachedColumn)
{
    // 100 columns of 1000 frames; the renderer has written the first 30500 frames.
    std::vector<int16_t> samples = Audio(100000, 0);
    // The sound ends in the middle of column 30, which spans frames 30000 to 30999, so that column
    // could still change.
    const auto rendered = Audio(100000, 20000, 0, 30500);
    std::copy(rendered.begin(), rendered.end(), samples.begin());
    Display display;
    Attach(display, samples, 100, 40, 0);
    TMemoryCanvas canvas(101, 41);

    PaintStrip(display, canvas);
    // Sampled columns of the 101-column paint: the last with sound is column 30, so column 29 is final.
    EXPECT_EQ(display.GetCacheCanBeFilledUpToAtLeastPixelPosition(), 29);
    // The second paint starts out with the limit the first one found. Limit 29 is an index, which
    // makes 30 cached columns.
    PaintStrip(display, canvas);
    EXPECT_EQ(display.GetCache().GetCachedLengthPixelPositions(), 30);
    EXPECT_EQ(display.GetCache().GetValues(29), (TWaveformDisplayCacheValue{-20000, 20000}));

    // The renderer goes on, louder; the last cached column is computed again, earlier ones are kept.
    const auto louder = Audio(100000, 30000, 28000, 100000);
    // The rewrite starts at column 28, one before the last cached column, so the buffer no longer
    // matches what is cached for 28. The factor 2 turns frames into samples.
    std::copy(louder.begin() + 2 * 28000, louder.end(), samples.begin() + 2 * 28000);
    display.SetAudioRenderingIsFinished(true);
    PaintStrip(display, canvas);
    ASSERT_TRUE(display.GetFullyCached());
    // Column 28 still shows the old peaks, which proves it came from the cache; column 29 was
    // computed again from the louder samples.
    EXPECT_EQ(display.GetCache().GetValues(28), (TWaveformDisplayCacheValue{-20000, 20000}));
    EXPECT_EQ(display.GetCache().GetValues(29), (TWaveformDisplayCacheValue{-30000, 30000}));
    EXPECT_EQ(display.GetCache().GetValues(99), (TWaveformDisplayCacheValue{-30000, 30000}));
}

TEST(WaveformZoomDisplay, AWidthChangeEmptiesTheCache)
{
    const auto samples = Audio(10000, 100);
    Display display;
    Attach(display, samples, 100, 40, 0);
    display.SetAudioRenderingIsFinished(true);
    TMemoryCanvas canvas(101, 41);
    PaintStrip(display, canvas);
    ASSERT_TRUE(display.GetFullyCached());
    // Set by hand so that the test can see the width change clear it.
    display.FullyInvalidatedInFullyCachedState = true;
    display.SetWidth(120);
    EXPECT_FALSE(display.GetFullyCached());
    EXPECT_FALSE(display.FullyInvalidatedInFullyCachedState);
    // The limit counts columns of the old width, so it goes back to 0 although rendering had been
    // reported finished.
    EXPECT_EQ(display.GetCacheCanBeFilledUpToAtLeastPixelPosition(), 0);
}

TEST(WaveformZoomDisplay, APartialRepaintOfAFullyCachedStripTouchesOnlyTheBand)
{
    const auto samples = Audio(4410000, 8000);
    Display display;
    // 4410 frames a column: the first paint leaves the position in column 101, and frame 445410 is
    // in column 102.
    Attach(display, samples, 1000, 100, 441000);
    display.SetAudioRenderingIsFinished(true);
    TMemoryCanvas canvas(1001, 101, UNPAINTED);
    PaintStrip(display, canvas);
    ASSERT_TRUE(display.GetFullyCached());
    EXPECT_EQ(canvas.TouchedColumnCount(), 1001) << "the first paint covers the strip";

    // A tick later playback is 0.1 s further: one column, widened by 10 on each side.
    const TCanvasRect band = display.GetRectForDrawing(445410);
    EXPECT_EQ(band, (TCanvasRect{91, 0, 112, 100}));
    display.SetCurrentPlaybackPosition(445410);
    // The first paint touched every column, so the counts have to start again before the second
    // one is measured.
    canvas.ResetCounts();
    canvas.SetClipRect(band);
    PaintStrip(display, canvas);
    EXPECT_EQ(canvas.TouchedColumnCount(), band.Width());
    // A column takes up to three fills: black above, the wave, black below. For a band of 21
    // columns the bound is 3 x 22 = 66, while a full repaint could need about 3000.
    EXPECT_LE(canvas.FillCount(), 3 * (band.Width() + 1)) << "the columns outside are not even drawn";
    EXPECT_EQ(display.GetLastDrawnPlaybackPosition(), 445410);
}

// ---- the rulers ----

TEST(WaveformZoomDisplay, ClockRulerOfAHundredSecondsHasLabelledTicksEveryTenSecondsAndMinorOnesBetween)
{
    Display display;
    display.SetWidth(1000);
    // 100 s over 1000 columns are 10 columns a second, so second s has its tick at column 10 s +
    // 1.
    display.SetBufferLength(2 * 100 * 44100);
    display.SetSamplesPerSecond(44100);
    TMemoryCanvas canvas(1001, 21, UNPAINTED);
    display.DrawBottomRuler(canvas, {0, 0, 1000, 20});
    const int32_t top = 20 - 18;

    std::vector<int32_t> majorColumns;
    std::vector<std::string> labels;
    // Neither the start nor the end of the audio gets a labelled tick: the first is at 10 s, the
    // last at 90 s.
    for (int32_t x = 101; x <= 901; x += 100) {
        majorColumns.push_back(x);
        const int32_t seconds = (x - 1) / 10;
        // The last digit is always 0 because the labels are ten seconds apart: column 901 is 90 s,
        // which gives 1, then 30 / 10 = 3, so "1:30".
        labels.push_back(std::to_string(seconds / 60) + ":" + std::to_string(seconds % 60 / 10) + "0");
    }
    EXPECT_EQ(ColumnsWithColorInRow(canvas, top, Display::RULER2_MAJOR_TICK_COLOR), majorColumns);
    EXPECT_EQ(RowsIn(canvas, 101, Display::RULER2_MAJOR_TICK_COLOR), (std::vector<int32_t>{2, 3, 4, 5, 6, 7}));
    ASSERT_EQ(canvas.Texts().size(), 9u);
    EXPECT_EQ(labels.front(), "0:10");
    EXPECT_EQ(labels.back(), "1:30");
    for (size_t i = 0; i < labels.size(); ++i) {
        EXPECT_EQ(canvas.Texts()[i].Text, labels[i]);
        // Half the width of four characters at 6 pixels each; the one-digit bar numbers of the
        // musical ruler are moved by 3 for the same reason.
        EXPECT_EQ(canvas.Texts()[i].X, majorColumns[i] - 12) << "centred on the tick";
        EXPECT_EQ(canvas.Texts()[i].Y, top + 6);
        EXPECT_EQ(canvas.Texts()[i].Color, Display::RULER2_MAJOR_TICK_COLOR);
    }
    const auto minorColumns = ColumnsWithColorInRow(canvas, top, Display::RULER2_MINOR_TICK_COLOR);
    // Seconds 1 to 99 less the nine that have a major tick leave 90.
    EXPECT_EQ(minorColumns.size(), 90u);
    EXPECT_EQ(minorColumns.front(), 11);
    EXPECT_EQ(minorColumns.back(), 991);
    EXPECT_EQ(RowsIn(canvas, 11, Display::RULER2_MINOR_TICK_COLOR), (std::vector<int32_t>{2, 3, 4}));
}

TEST(WaveformZoomDisplay, MusicalRulerTicksBarsWithNumbersAndBeatsBetween)
{
    // 16 s at 44100, 22050 frames a beat, four beats a bar, 320 columns: 8 bars of 40 columns.
    Display display;
    display.SetWidth(320);
    display.SetBufferLength(2 * 705600);
    display.SetRulerMajorUnitDuration(88200);
    display.SetRulerMinorUnitDuration(22050);
    TMemoryCanvas canvas(321, 20);
    display.DrawTopRuler(canvas, {0, 0, 320, 20});
    // Bar 8 would be at column 321, just outside the canvas, and the start of the audio has no
    // tick, so seven remain.
    const std::vector<int32_t> bars{41, 81, 121, 161, 201, 241, 281};
    EXPECT_EQ(ColumnsWithColorInRow(canvas, 0, Display::MAJOR_TICK_COLOR), bars);
    EXPECT_EQ(RowsIn(canvas, 41, Display::MAJOR_TICK_COLOR).size(), 7u);
    ASSERT_EQ(canvas.Texts().size(), 7u);
    EXPECT_EQ(canvas.Texts()[0].Text, "1");
    EXPECT_EQ(canvas.Texts()[0].X, 41 - 3);
    EXPECT_EQ(canvas.Texts()[0].Y, 7);
    EXPECT_EQ(canvas.Texts()[6].Text, "7");
    const auto beats = ColumnsWithColorInRow(canvas, 0, Display::MINOR_TICK_COLOR);
    // Beats 1 to 31 lie inside the strip, and the seven that start a bar are drawn as major ticks:
    // 24 are left.
    EXPECT_EQ(beats.size(), 24u);
    EXPECT_EQ(beats.front(), 11);
    EXPECT_EQ(RowsIn(canvas, 11, Display::MINOR_TICK_COLOR).size(), 4u);

    display.SetRulerMinorUnitDuration(0); // no minor unit: bars only
    // A fresh canvas, since the first one still has the beat ticks.
    TMemoryCanvas barsOnly(321, 20);
    display.DrawTopRuler(barsOnly, {0, 0, 320, 20});
    EXPECT_EQ(ColumnsWithColorInRow(barsOnly, 0, Display::MAJOR_TICK_COLOR), bars);
    EXPECT_TRUE(ColumnsWithColorInRow(barsOnly, 0, Display::MINOR_TICK_COLOR).empty());
}

TEST(WaveformZoomDisplay, MusicalRulerShadesTheLoopRegion)
{
    // 100 columns over 1000 frames: frame f lies at column f / 10 + 1.
    struct Case { const char* Name; int32_t Start; int32_t End; int32_t FirstShaded; int32_t LastShaded; };
    // The end is exclusive: frame 500 is column 51, so shading stops at 50. An end past the audio
    // is cut to the last column, but a start before the audio or at the width gives no shading at
    // all.
    const Case cases[] = {
        {"inside", 100, 500, 11, 50},
        {"end beyond the width", 100, 5000, 11, 100},
        {"from the start", 0, 200, 1, 20},
        {"start after end", 500, 100, -1, -1},
        {"start equals end", 300, 300, -1, -1},
        {"start at the width", 990, 5000, -1, -1},
        {"start before the audio", -50, 500, -1, -1},
    };
    for (const Case& c : cases) {
        Display display;
        display.SetWidth(100);
        display.SetBufferLength(2000);
        display.SetLeftLoopLocatorPos(c.Start);
        display.SetRightLoopLocatorPos(c.End);
        TMemoryCanvas canvas(101, 20, UNPAINTED);
        display.DrawTopRuler(canvas, {0, 0, 100, 20});
        const auto shaded = ColumnsWithColorInRow(canvas, 15, Display::RULER_LOOP_BACKGROUND_COLOR);
        const auto plain = ColumnsWithColorInRow(canvas, 15, Display::RULER_BACKGROUND_COLOR);
        // No ruler units are set, so this row holds just the two backgrounds and they must add up
        // to the full width.
        EXPECT_EQ(shaded.size() + plain.size(), 101u) << c.Name;
        if (c.FirstShaded < 0) {
            EXPECT_TRUE(shaded.empty()) << c.Name;
        } else {
            ASSERT_FALSE(shaded.empty()) << c.Name;
            EXPECT_EQ(shaded.front(), c.FirstShaded) << c.Name;
            EXPECT_EQ(shaded.back(), c.LastShaded) << c.Name;
            EXPECT_EQ(static_cast<int32_t>(shaded.size()), c.LastShaded - c.FirstShaded + 1) << c.Name;
        }
    }
}
