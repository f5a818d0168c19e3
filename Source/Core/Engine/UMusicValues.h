#pragma once

#include <cstdint>
#include <string>

// Arithmetic and formatting of the song values and the time divider derived from them. Numbers
// always use "." as decimal separator.

// "M m S s": the song length rounded up to whole seconds, in minutes and seconds.
std::string FormatMusicLengthMinutesSeconds(uint32_t ALengthSamples, uint32_t ASampleRate);

// A number with exactly three decimals ("22050.000").
std::string FormatFixed3(double AValue);

// The time divider (audio samples per unit of musical time) of the time bases "beats",
// "bars" and "seconds". False for any other time base (and for "custom", whose divider the
// user types) and when the tempo does not give a finite divider.
bool ComputedTimeDivider(const std::string& ATimeBase, uint32_t ASampleRate, float ABPM, double ABeatsPerBar,
                         double& ADivider);

// The text as a decimal number, whatever the locale; a text that is not one (empty
// included) raises an error naming it.
double StrToFloatStrict(const std::string& AText);

// The text as a 64-bit integer truncated from its decimal value ("22050.000" gives 22050).
std::string TruncatedIntegerText(const std::string& ANumber);
