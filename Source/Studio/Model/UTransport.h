#pragma once

// The arithmetic behind the transport buttons and the time display of the main window.

#include <cstdint>
#include <optional>
#include <string>

// Frames that F11/F12 move: a quarter of a second while playing, a hundredth while paused.
uint32_t SeekStep(uint32_t ASampleRate, bool APlaying);

// Where Shift+F11/F12 go from APosition with the time divider ATimeDivider (frames per
// musical unit, truncated to whole frames). While playing: one unit back or forward. While
// paused: the previous or next multiple of the unit, strictly before or after APosition.
// Nothing (no jump) while paused with a unit below one frame, which has no grid.
std::optional<int32_t> BiggerJumpTarget(int32_t APosition, float ATimeDivider, bool APlaying, bool AForward);

// The number with four decimals after rounding it to six significant digits, with "." as
// the decimal separator whatever the locale: 1234.56789 reads "1234.5700".
std::string FormatMusicalTime(float AValue);

// The two lines of the time display: "Audio sample: 123" and "Time: 0.0056".
std::string TimeDisplayText(int32_t AAudioPosition, float AMusicalTime);

// Length of the musical ruler's minor unit, frames: a beat when the time base is "bars"
// (the divider over the beats per bar, 1 beat per bar when that text is no whole number),
// else 0 for no minor ticks. A beat count of 0 or less gives no minor ticks either.
float MinorRulerUnit(const std::string& ATimeBase, const std::string& ABeatsPerBar, float ATimeDivider);
