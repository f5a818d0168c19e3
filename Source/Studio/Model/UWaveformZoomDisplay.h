#pragma once

// The waveform strip of the main window: the whole rendered song across the strip's width,
// bright up to the playback position, with a musical ruler above (loop region shaded) and a
// clock ruler below. The audio renders in the background, so a per-column cache of peaks
// lets a paint show what exists so far without rescanning the whole buffer every time.

#include "Model/UCanvas.h"

#include <cstdint>
#include <memory>

struct TWaveformDisplayCacheValue {
    int32_t MinPeak = 0; // lowest sample under the column, never above 0
    int32_t MaxPeak = 0; // highest sample under the column, never below 0
    friend bool operator==(const TWaveformDisplayCacheValue&, const TWaveformDisplayCacheValue&) = default;
};

inline constexpr TWaveformDisplayCacheValue ZERO_DISPLAY_CACHE_VALUE{0, 0};

// Lowest and highest sample value per pixel column of the strip.
class TWaveformDisplayCache {
public:
    static constexpr int32_t INITIAL_ALLOCATED_LENGTH = 2000;

    TWaveformDisplayCache();
    virtual ~TWaveformDisplayCache();

    // Replaces the slots by ANewAllocatedLength undefined ones and empties the cache.
    void Reallocate(int32_t ANewAllocatedLength);
    void SetLengthPixelPositions(int32_t AValue);
    void SetCachedLengthPixelPositions(int32_t AValue) { FCachedLengthPixelPositions = AValue; }
    // (0, 0) for columns outside the slots or not cached yet.
    TWaveformDisplayCacheValue GetValues(int32_t APixelPosition) const;
    // Ignored for columns outside the slots.
    void SetValues(int32_t APixelPosition, TWaveformDisplayCacheValue AValue);
    // Peaks of ANumMonoSamples samples (both channels alike) from AStartOfsMonoSamples, cut
    // at the buffer's end, stored for the column.
    void CalculateValueForPixelPosition(int32_t ACacheIdxPixelPosition, const int16_t* AAudioBuffer,
        int32_t AAudioBufferLengthMonoSamples, int32_t AStartOfsMonoSamples, int32_t ANumMonoSamples);

    int32_t GetAllocatedLengthPixelPositions() const { return FAllocatedLengthPixelPositions; }
    int32_t GetCachedLengthPixelPositions() const { return FCachedLengthPixelPositions; }
    int32_t GetLengthPixelPositions() const { return FLengthPixelPositions; }

private:
    int32_t FAllocatedLengthPixelPositions = 0;
    std::unique_ptr<TWaveformDisplayCacheValue[]> FValues;
    int32_t FCachedLengthPixelPositions = 0;
    int32_t FLengthPixelPositions = 0;
};

class TWaveformZoomDisplay {
public:
    static constexpr int32_t NUM_SAMPLES_PER_X_POSITION = 32;
    static constexpr int32_t MAJOR_TICK_HEIGHT = 7;
    static constexpr int32_t MINOR_TICK_HEIGHT = 4;
    static constexpr TCanvasColor MAJOR_TICK_COLOR{128, 100, 84};
    static constexpr TCanvasColor MINOR_TICK_COLOR{96, 72, 52};
    static constexpr TCanvasColor RULER_BACKGROUND_COLOR{32, 22, 16};
    static constexpr TCanvasColor RULER_LOOP_BACKGROUND_COLOR{64, 32, 96};
    static constexpr int32_t RULER2_MAJOR_TICK_HEIGHT = 6;
    static constexpr int32_t RULER2_MINOR_TICK_HEIGHT = 3;
    static constexpr TCanvasColor RULER2_MAJOR_TICK_COLOR{128, 100, 116};
    static constexpr TCanvasColor RULER2_MINOR_TICK_COLOR{80, 72, 64};
    static constexpr TCanvasColor RULER2_BACKGROUND_COLOR{24, 22, 40};
    static constexpr TCanvasColor WAVEFORM_BACKGROUND_COLOR{0, 0, 0};
    static constexpr TCanvasColor WAVEFORM_PLAYED_COLOR{0, 255, 0};
    static constexpr TCanvasColor WAVEFORM_UNPLAYED_COLOR{0, 128, 0};
    // How far the repaint band reaches beyond the old and new playback columns.
    static constexpr int32_t PLAYBACK_BAND_MARGIN = 10;

    TWaveformZoomDisplay();
    virtual ~TWaveformZoomDisplay();

    void SetAudioBuffer(const int16_t* AValue);
    void SetBufferLength(int32_t AValueMonoSamples);
    void SetCurrentPlaybackPosition(int32_t AValue);
    void SetHeight(int32_t AValue);
    void SetLeftLoopLocatorPos(int32_t AValue);
    void SetRightLoopLocatorPos(int32_t AValue);
    void SetRulerMajorUnitDuration(float AValue);
    void SetRulerMinorUnitDuration(float AValue);
    void SetSamplesPerSecond(int32_t AValue);
    // A new width empties the cache.
    void SetWidth(int32_t AValue);
    // Once rendering has finished, the next paint may cache every column.
    void SetAudioRenderingIsFinished(bool AValue);
    // Forget everything learned about the audio: the owner calls it when the audio is rebuilt.
    void Reset();

    bool GetFullyCached() const;
    // Frames; raises for a display without width.
    int32_t GetAudioPositionForDisplayPoint(int32_t AX, int32_t AY) const;
    // Column of a frame position (one to the right of the column it lies in); 0 without audio.
    int32_t GetDisplayXForAudioPosition(int32_t AAudioPos) const;
    int32_t GetMajorTickNumber(float ATime) const;
    int32_t GetMinorTickNumber(float ATime) const;
    int32_t GetRuler2MajorTickNumber(float ATime) const;
    int32_t GetRuler2MinorTickNumber(float ATime) const;

    void MouseDown() { FMouseIsDown = true; }
    void MouseMove() {}
    void MouseUp() { FMouseIsDown = false; }
    bool GetMouseIsDown() const { return FMouseIsDown; }

    // The part of the strip to repaint when playback moves from the last painted position
    // to ANewPlaybackPosition: a band around both once fully cached, else everything.
    TCanvasRect GetRectForDrawing(int32_t ANewPlaybackPosition) const;

    void DrawWaveformBitmap(TCanvas& ACanvas, const TCanvasRect& ADestRect);
    void DrawTopRuler(TCanvas& ACanvas, const TCanvasRect& ADestRect);
    void DrawBottomRuler(TCanvas& ACanvas, const TCanvasRect& ADestRect);

    const int16_t* GetAudioBuffer() const { return FAudioBuffer; }
    int32_t GetBufferLength() const { return FAudioBufferLengthInMonoSamples; }
    bool GetAudioRenderingIsFinished() const { return FAudioRenderingIsFinished; }
    int32_t GetCurrentPlaybackPosition() const { return FCurrentPlaybackPosition; }
    int32_t GetLastDrawnPlaybackPosition() const { return FLastDrawnPlaybackPosition; }
    int32_t GetWidth() const { return FWidth; }
    int32_t GetHeight() const { return FHeight; }
    int32_t GetLeftLoopLocatorPos() const { return FLeftLoopLocatorPos; }
    int32_t GetRightLoopLocatorPos() const { return FRightLoopLocatorPos; }
    float GetRulerMajorUnitDuration() const { return FRulerMajorUnitDuration; }
    float GetRulerMinorUnitDuration() const { return FRulerMinorUnitDuration; }
    int32_t GetSamplesPerSecond() const { return FSamplesPerSecond; }
    int32_t GetCacheCanBeFilledUpToAtLeastPixelPosition() const { return FCacheCanBeFilledUpToAtLeastPixelPosition; }
    const TWaveformDisplayCache& GetCache() const { return *FCache; }

    // The owner has repainted the whole strip once since the cache became complete; from
    // then on it repaints only GetRectForDrawing.
    bool FullyInvalidatedInFullyCachedState = false;

private:
    void FillCache();
    void CheckWidth() const;

    const int16_t* FAudioBuffer = nullptr;
    int32_t FAudioBufferLengthInMonoSamples = 0;
    bool FAudioRenderingIsFinished = false;
    int32_t FCurrentPlaybackPosition = -1;
    int32_t FLastDrawnPlaybackPosition = -1;
    int32_t FHeight = 0;
    int32_t FLeftLoopLocatorPos = 0;
    bool FMouseIsDown = false;
    int32_t FRightLoopLocatorPos = 0;
    int32_t FSamplesPerSecond = 0;
    int32_t FWidth = 0;
    int32_t FRulerHeight = 18;
    float FRulerMajorUnitDuration = 0;
    float FRulerMinorUnitDuration = 0;
    int32_t FRuler2Height = 18;
    std::unique_ptr<TWaveformDisplayCache> FCache;
    int32_t FCacheCanBeFilledUpToAtLeastPixelPosition = 0;
};
