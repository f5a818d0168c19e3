/*
 * Draws an interleaved stereo waveform with a ruler above and below, and caches the lowest and
 * highest sample of each pixel column. While audio is still being rendered, DrawWaveformBitmap
 * samples the uncached columns; sound found there raises
 * FCacheCanBeFilledUpToAtLeastPixelPosition, and the next paint lets FillCache scan the columns up
 * to it. Once all columns are cached, GetRectForDrawing narrows repaints to the band the playback
 * position crossed. A new width or a Reset starts this over. Buffer lengths count samples of both
 * channels, positions count frames, hence the factors of 2.
 */
#include "Model/UWaveformZoomDisplay.h"

#include "Common/UExceptions.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <string>

namespace {

const char* const ZERO_WIDTH_MESSAGE = "No can do zero width display what";

// Frames of a tick unit in which ATime lies; 0 when there is no unit.
int32_t TickNumber(float ATime, double AUnitDuration)
{
    // With 0 for all times no tick number ever rises, so the rulers draw no ticks for such a unit.
    // Zero and negative units end here too.
    if (AUnitDuration < 0.0001)
        return 0;
    return static_cast<int32_t>(std::trunc(static_cast<double>(ATime) / AUnitDuration));
}

} // namespace

// ---- TWaveformDisplayCache ----

TWaveformDisplayCache::TWaveformDisplayCache()
{
    Reallocate(INITIAL_ALLOCATED_LENGTH);
}

TWaveformDisplayCache::~TWaveformDisplayCache() = default;

void TWaveformDisplayCache::Reallocate(int32_t ANewAllocatedLength)
{
    // The counters go to 0 together with the old buffer, so a throw below leaves an empty but
    // consistent cache. Old values are not carried over.
    FValues.reset();
    FAllocatedLengthPixelPositions = 0;
    FCachedLengthPixelPositions = 0;
    if (ANewAllocatedLength < 0)
        throw Exception("memory allocation ouch panic");
    FValues.reset(new (std::nothrow) TWaveformDisplayCacheValue[static_cast<size_t>(ANewAllocatedLength)]);
    if (!FValues)
        throw Exception("memory allocation ouch panic");
    FAllocatedLengthPixelPositions = ANewAllocatedLength;
}

void TWaveformDisplayCache::SetLengthPixelPositions(int32_t AValue)
{
    if (AValue == FLengthPixelPositions)
        return;
    // The buffer only grows; a smaller width reuses it. The cached length is cleared either way,
    // because each column now stands for a different stretch of audio.
    if (FAllocatedLengthPixelPositions < AValue)
        Reallocate(AValue);
    FLengthPixelPositions = AValue;
    FCachedLengthPixelPositions = 0;
}

TWaveformDisplayCacheValue TWaveformDisplayCache::GetValues(int32_t APixelPosition) const
{
    if (FValues && APixelPosition >= 0 && APixelPosition < FAllocatedLengthPixelPositions
        && APixelPosition < FCachedLengthPixelPositions)
        return FValues[APixelPosition];
    return ZERO_DISPLAY_CACHE_VALUE;
}

// Writing is limited by the allocated length only, unlike GetValues: a column is filled first and
// becomes readable when the cached length is raised past it.
void TWaveformDisplayCache::SetValues(int32_t APixelPosition, TWaveformDisplayCacheValue AValue)
{
    if (FValues && APixelPosition >= 0 && APixelPosition < FAllocatedLengthPixelPositions)
        FValues[APixelPosition] = AValue;
}

void TWaveformDisplayCache::CalculateValueForPixelPosition(int32_t ACacheIdxPixelPosition, const int16_t* AAudioBuffer,
    int32_t AAudioBufferLengthMonoSamples, int32_t AStartOfsMonoSamples, int32_t ANumMonoSamples)
{
    if (!AAudioBuffer || AStartOfsMonoSamples >= AAudioBufferLengthMonoSamples || AStartOfsMonoSamples < 0)
        return;
    // The end is clamped to the buffer, with the sum in 64 bits so that a large start plus count
    // cannot overflow. A negative count is treated as 0.
    const int32_t end = std::min<int64_t>(static_cast<int64_t>(AStartOfsMonoSamples) + std::max(ANumMonoSamples, 0),
        AAudioBufferLengthMonoSamples);
    TWaveformDisplayCacheValue value;
    for (int32_t i = AStartOfsMonoSamples; i < end; ++i) {
        const int32_t sample = AAudioBuffer[i];
        value.MinPeak = std::min(value.MinPeak, sample);
        value.MaxPeak = std::max(value.MaxPeak, sample);
    }
    SetValues(ACacheIdxPixelPosition, value);
}

// ---- TWaveformZoomDisplay ----

TWaveformZoomDisplay::TWaveformZoomDisplay() : FCache(std::make_unique<TWaveformDisplayCache>()) {}

TWaveformZoomDisplay::~TWaveformZoomDisplay() = default;

// Only the pointer is kept, so the samples must outlive their use here. Neither this nor
// SetBufferLength clears the cache; peaks of an earlier buffer stay until Reset or a new width.
void TWaveformZoomDisplay::SetAudioBuffer(const int16_t* AValue) { FAudioBuffer = AValue; }
void TWaveformZoomDisplay::SetBufferLength(int32_t AValueMonoSamples) { FAudioBufferLengthInMonoSamples = AValueMonoSamples; }
void TWaveformZoomDisplay::SetCurrentPlaybackPosition(int32_t AValue) { FCurrentPlaybackPosition = AValue; }
void TWaveformZoomDisplay::SetHeight(int32_t AValue) { FHeight = AValue; }
void TWaveformZoomDisplay::SetLeftLoopLocatorPos(int32_t AValue) { FLeftLoopLocatorPos = AValue; }
void TWaveformZoomDisplay::SetRightLoopLocatorPos(int32_t AValue) { FRightLoopLocatorPos = AValue; }
void TWaveformZoomDisplay::SetRulerMajorUnitDuration(float AValue) { FRulerMajorUnitDuration = AValue; }
void TWaveformZoomDisplay::SetRulerMinorUnitDuration(float AValue) { FRulerMinorUnitDuration = AValue; }
void TWaveformZoomDisplay::SetSamplesPerSecond(int32_t AValue) { FSamplesPerSecond = AValue; }

void TWaveformZoomDisplay::SetWidth(int32_t AValue)
{
    if (AValue == FWidth)
        return;
    FWidth = AValue;
    FCache->SetLengthPixelPositions(AValue);
    Reset();
}

void TWaveformZoomDisplay::SetAudioRenderingIsFinished(bool AValue)
{
    if (AValue == FAudioRenderingIsFinished)
        return;
    FAudioRenderingIsFinished = AValue;
    // A finished buffer has no unrendered part to detect, so the next paint may cache all columns.
    if (AValue)
        FCacheCanBeFilledUpToAtLeastPixelPosition = FWidth - 1;
}

void TWaveformZoomDisplay::Reset()
{
    FCache->SetCachedLengthPixelPositions(0);
    FCacheCanBeFilledUpToAtLeastPixelPosition = 0;
    FLastDrawnPlaybackPosition = -1;
    FullyInvalidatedInFullyCachedState = false;
}

bool TWaveformZoomDisplay::GetFullyCached() const
{
    return FAudioBuffer != nullptr && FCache->GetCachedLengthPixelPositions() >= FWidth;
}

void TWaveformZoomDisplay::CheckWidth() const
{
    if (FWidth <= 0)
        throw Exception(ZERO_WIDTH_MESSAGE);
}

int32_t TWaveformZoomDisplay::GetAudioPositionForDisplayPoint(int32_t AX, int32_t /*AY*/) const
{
    CheckWidth();
    // With 200000 samples and a width of 1000, column 500 gives 200000 * 0.5 * 500 / 1000 = frame
    // 50000.
    return static_cast<int32_t>(std::trunc(static_cast<double>(FAudioBufferLengthInMonoSamples) * 0.5 * AX / FWidth));
}

int32_t TWaveformZoomDisplay::GetDisplayXForAudioPosition(int32_t AAudioPos) const
{
    CheckWidth();
    if (FAudioBufferLengthInMonoSamples == 0)
        return 0;
    // Reverse of GetAudioPositionForDisplayPoint, moved one column right: frame 50000 of 100000 in
    // a width of 1000 gives 501.
    return static_cast<int32_t>(
        std::trunc(static_cast<double>(AAudioPos) * 2 / FAudioBufferLengthInMonoSamples * FWidth + 1));
}

int32_t TWaveformZoomDisplay::GetMajorTickNumber(float ATime) const
{
    return TickNumber(ATime, FRulerMajorUnitDuration);
}

int32_t TWaveformZoomDisplay::GetMinorTickNumber(float ATime) const
{
    return TickNumber(ATime, FRulerMinorUnitDuration);
}

int32_t TWaveformZoomDisplay::GetRuler2MajorTickNumber(float ATime) const
{
    if (FSamplesPerSecond == 0)
        return 0;
    // Whole tens of seconds, given in seconds. At 44100, frame 1000000 gives trunc(2.26) * 10 =
    // 20, while the minor tick number is 22.
    return static_cast<int32_t>(std::trunc(static_cast<double>(ATime) / (static_cast<double>(FSamplesPerSecond) * 10))) * 10;
}

int32_t TWaveformZoomDisplay::GetRuler2MinorTickNumber(float ATime) const
{
    if (FSamplesPerSecond == 0)
        return 0;
    return static_cast<int32_t>(std::trunc(static_cast<double>(ATime) / FSamplesPerSecond));
}

TCanvasRect TWaveformZoomDisplay::GetRectForDrawing(int32_t ANewPlaybackPosition) const
{
    if (!GetFullyCached())
        return {0, 0, FWidth + 1, FHeight};
    // The band covers the last drawn and the new position in either direction, since the columns
    // between them change between played and unplayed colour.
    const int32_t first = std::min(FLastDrawnPlaybackPosition, ANewPlaybackPosition);
    const int32_t last = std::max(FLastDrawnPlaybackPosition, ANewPlaybackPosition);
    return {std::max(GetDisplayXForAudioPosition(first) - PLAYBACK_BAND_MARGIN, 0), 0,
        std::min(GetDisplayXForAudioPosition(last) + PLAYBACK_BAND_MARGIN, FWidth + 1), FHeight};
}

void TWaveformZoomDisplay::FillCache()
{
    const int32_t length = FAudioBufferLengthInMonoSamples;
    const int32_t columns = FCache->GetLengthPixelPositions();
    if (columns <= 0)
        return;
    // With 200000 samples and 1000 columns, framesPerColumn is 100, count is 200 samples and
    // column 3 starts at sample 600. Doubling after truncation keeps start even, so it falls on a
    // left sample.
    const double framesPerColumn = static_cast<double>(length / 2) / columns;
    const int32_t count = 2 * static_cast<int32_t>(std::trunc(framesPerColumn));
    for (int32_t column = std::max(FCache->GetCachedLengthPixelPositions() - 1, 0);
         column <= FCacheCanBeFilledUpToAtLeastPixelPosition; ++column) {
        const int32_t start = 2 * static_cast<int32_t>(std::trunc(framesPerColumn * column));
        int32_t columnCount = count;
        if (static_cast<int64_t>(start) + columnCount >= length)
            columnCount = length - start;
        if (columnCount > 0)
            FCache->CalculateValueForPixelPosition(column, FAudioBuffer, length, start, columnCount);
    }
    // Raised only after the values are written; the limit is an index, so the count is one more.
    FCache->SetCachedLengthPixelPositions(FCacheCanBeFilledUpToAtLeastPixelPosition + 1);
}

void TWaveformZoomDisplay::DrawWaveformBitmap(TCanvas& ACanvas, const TCanvasRect& ADestRect)
{
    const int32_t top = ADestRect.Top;
    const int32_t height = ADestRect.Bottom - top + 1;
    const int32_t width = ADestRect.Right - ADestRect.Left + 1;
    const int32_t length = FAudioBufferLengthInMonoSamples;
    if (length == 0)
        return;
    // Counted in samples like audioPosition. Playback at frame 1000 gives 10000, so columns up to
    // 8000 samples past the playback position already get the played colour.
    const int64_t playbackLimit = FCurrentPlaybackPosition < 0 ? 0 : 2 * static_cast<int64_t>(FCurrentPlaybackPosition) + 8000;

    // Uses the limit found by earlier paints; a limit raised in the loop below takes effect at the
    // next one.
    if (FAudioBuffer && FCache->GetCachedLengthPixelPositions() <= FCacheCanBeFilledUpToAtLeastPixelPosition)
        FillCache();

    // Cached columns cost nothing to decide, so those outside what this paint shows are
    // skipped; every uncached column is sampled, because it may reveal rendering progress.
    const TCanvasRect clip = ACanvas.ClipRect();
    const int64_t frames = length / 2;
    // Without a buffer these stay 0, and the uncached columns are drawn as a flat line.
    int32_t left = 0;
    int32_t right = 0;
    for (int32_t x = 0; x < width; ++x) {
        const int32_t cachedLength = FCache->GetCachedLengthPixelPositions();
        int32_t minValue;
        int32_t maxValue;
        int64_t audioPosition;
        if (x < cachedLength) {
            if (x < clip.Left || x >= clip.Right)
                continue;
            const TWaveformDisplayCacheValue value = FCache->GetValues(x);
            minValue = value.MinPeak;
            maxValue = value.MaxPeak;
            audioPosition = 2 * static_cast<int64_t>(GetAudioPositionForDisplayPoint(x, 0));
        } else {
            minValue = std::numeric_limits<int32_t>::max();
            maxValue = -std::numeric_limits<int32_t>::max();
            audioPosition = 0;
            for (int32_t i = 0; i < NUM_SAMPLES_PER_X_POSITION; ++i) {
                // Spreads the sampled points evenly inside column x. The multiplier of frames
                // stays below the divisor, so with at least one frame the result is below frames
                // and the right sample at audioPosition + 1 stays inside the buffer.
                const int64_t frame = frames * (static_cast<int64_t>(NUM_SAMPLES_PER_X_POSITION) * x + i)
                    / (static_cast<int64_t>(NUM_SAMPLES_PER_X_POSITION) * width);
                audioPosition = 2 * frame;
                if (FAudioBuffer) {
                    left = FAudioBuffer[audioPosition];
                    right = FAudioBuffer[audioPosition + 1];
                }
                minValue = std::min({minValue, left, right});
                maxValue = std::max({maxValue, left, right});
            }
            // The renderer fills the zeroed buffer from the start: sound under a column
            // proves everything before it final.
            if (minValue != 0 && maxValue != 0 && x - 1 > FCacheCanBeFilledUpToAtLeastPixelPosition)
                FCacheCanBeFilledUpToAtLeastPixelPosition = x - 1;
        }
        // Maps the 16-bit range onto the rows 0 to height - 1. At a height of 100, -32768 gives 0,
        // 0 gives 50 and 32767 gives 99; larger samples lie lower.
        const int32_t low = static_cast<int32_t>((static_cast<int64_t>(minValue) + 32768) * height / 65536);
        const int32_t high = static_cast<int32_t>((static_cast<int64_t>(maxValue) + 32768) * height / 65536);
        const TCanvasColor signal = audioPosition <= playbackLimit ? WAVEFORM_PLAYED_COLOR : WAVEFORM_UNPLAYED_COLOR;
        // The three rectangles cover the column without overlap. The middle one includes the row
        // of high, so silence still shows as a line one pixel thick.
        ACanvas.FillRect({x, top, x + 1, top + low}, WAVEFORM_BACKGROUND_COLOR);
        ACanvas.FillRect({x, top + low, x + 1, top + high + 1}, signal);
        ACanvas.FillRect({x, top + high + 1, x + 1, top + height}, WAVEFORM_BACKGROUND_COLOR);
    }
    FLastDrawnPlaybackPosition = FCurrentPlaybackPosition;
}

void TWaveformZoomDisplay::DrawTopRuler(TCanvas& ACanvas, const TCanvasRect& ADestRect)
{
    const int32_t top = ADestRect.Top;
    const int32_t loopLeft = GetDisplayXForAudioPosition(FLeftLoopLocatorPos);
    const int32_t loopRight = GetDisplayXForAudioPosition(FRightLoopLocatorPos);
    const int32_t bandBottom = FRulerHeight + 1;
    // The loop band needs a range that is not empty on screen and starts inside the width. With a
    // zero-length buffer both locators map to 0, so the plain background is used.
    if (loopLeft >= 0 && loopLeft < loopRight && loopLeft < FWidth) {
        const int32_t loopEnd = std::min(loopRight, FWidth);
        ACanvas.FillRect({0, top, loopLeft + 1, bandBottom}, RULER_BACKGROUND_COLOR);
        ACanvas.FillRect({loopLeft, top, loopEnd + 1, bandBottom}, RULER_LOOP_BACKGROUND_COLOR);
        if (loopEnd < FWidth)
            ACanvas.FillRect({loopEnd, top, FWidth + 1, bandBottom}, RULER_BACKGROUND_COLOR);
    } else {
        ACanvas.FillRect({0, top, FWidth + 1, bandBottom}, RULER_BACKGROUND_COLOR);
    }
    if (FAudioBufferLengthInMonoSamples == 0)
        return;
    const int64_t end = FAudioBufferLengthInMonoSamples / 2 - 1;
    float previous = -1;
    for (int32_t x = 0; x < FWidth; ++x) {
        const float time = static_cast<float>(end * x / FWidth);
        // previous is the time of the last tick drawn, so a tick appears in the first column with
        // a higher number. With 200000 samples, a width of 1000 and a unit of 10000, column 100 is
        // at frame 9999 and column 101 at 10099, so tick 1 lands on 101. Testing major first lets
        // it win a shared column.
        if (GetMajorTickNumber(previous) < GetMajorTickNumber(time)) {
            ACanvas.FillRect({x, top, x + 1, top + MAJOR_TICK_HEIGHT}, MAJOR_TICK_COLOR);
            const std::string label = std::to_string(GetMajorTickNumber(time));
            ACanvas.TextOut(x - ACanvas.TextWidth(label) / 2, top + MAJOR_TICK_HEIGHT, label, MAJOR_TICK_COLOR);
            previous = time;
        } else if (GetMinorTickNumber(previous) < GetMinorTickNumber(time)) {
            ACanvas.FillRect({x, top, x + 1, top + MINOR_TICK_HEIGHT}, MINOR_TICK_COLOR);
            previous = time;
        }
    }
}

void TWaveformZoomDisplay::DrawBottomRuler(TCanvas& ACanvas, const TCanvasRect& ADestRect)
{
    const int32_t top = ADestRect.Bottom - FRuler2Height;
    ACanvas.FillRect({0, top, FWidth + 1, ADestRect.Bottom + 1}, RULER2_BACKGROUND_COLOR);
    if (FAudioBufferLengthInMonoSamples == 0)
        return;
    const int64_t end = FAudioBufferLengthInMonoSamples / 2 - 1;
    float previous = -1;
    for (int32_t x = 0; x < FWidth; ++x) {
        const float time = static_cast<float>(end * x / FWidth);
        // At usual sample rates the start value -1 truncates to number 0, like the first column,
        // so no tick or label is drawn at 0:00.
        if (GetRuler2MajorTickNumber(previous) < GetRuler2MajorTickNumber(time)) {
            ACanvas.FillRect({x, top, x + 1, top + RULER2_MAJOR_TICK_HEIGHT}, RULER2_MAJOR_TICK_COLOR);
            const int32_t seconds = GetRuler2MajorTickNumber(time);
            // 130 seconds gives 2, then 10 / 10 = 1, then 0: "2:10". The last digit can skip the %
            // 60 because 60 is a multiple of 10.
            const std::string label = std::to_string(seconds / 60) + ":" + std::to_string((seconds % 60) / 10)
                + std::to_string(seconds % 10);
            ACanvas.TextOut(x - ACanvas.TextWidth(label) / 2, top + RULER2_MAJOR_TICK_HEIGHT, label,
                RULER2_MAJOR_TICK_COLOR);
            previous = time;
        } else if (GetRuler2MinorTickNumber(previous) < GetRuler2MinorTickNumber(time)) {
            ACanvas.FillRect({x, top, x + 1, top + RULER2_MINOR_TICK_HEIGHT}, RULER2_MINOR_TICK_COLOR);
            previous = time;
        }
    }
}
