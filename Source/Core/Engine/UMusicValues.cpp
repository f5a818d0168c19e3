/*
 * Turns song lengths, tempo and typed numbers into the values and texts the studio works with. The
 * functions keep no state and do not call one another, except that TruncatedIntegerText parses
 * through StrToFloatStrict and so raises the same error for bad text. Conversions of decimals go
 * through to_chars and from_chars, which ignore the locale.
 */
#include "UMusicValues.h"

#include "Common/UExceptions.h"
#include "Common/UStringHelpers.h"

#include <charconv>
#include <cmath>
#include <cstdio>

std::string FormatMusicLengthMinutesSeconds(uint32_t ALengthSamples, uint32_t ASampleRate)
{
    if (ASampleRate == 0)
        return std::string();
    // Adding the rate less one rounds up: 44101 samples at 44100 give 88200 / 44100 = 2 seconds.
    // The 64-bit sum cannot wrap for long songs.
    const uint64_t seconds = (uint64_t(ALengthSamples) + ASampleRate - 1) / ASampleRate;
    return std::to_string(seconds / 60) + " m " + std::to_string(seconds % 60) + " s";
}

std::string FormatFixed3(double AValue)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), AValue, std::chars_format::fixed, 3);
    // to_chars writes no terminating zero, so the end comes from its result.
    return std::string(buffer, result.ptr);
}

bool ComputedTimeDivider(const std::string& ATimeBase, uint32_t ASampleRate, float ABPM, double ABeatsPerBar,
                         double& ADivider)
{
    // At 44100 samples per second and 120 beats per minute a beat is 2646000 / 120 = 22050
    // samples, and a bar of 4 beats 88200.
    const double samplesPerMinute = double(uint64_t(ASampleRate) * 60);
    if (ATimeBase == "beats")
        ADivider = samplesPerMinute / ABPM;
    else if (ATimeBase == "bars")
        ADivider = samplesPerMinute * ABeatsPerBar / ABPM;
    else if (ATimeBase == "seconds")
        ADivider = ASampleRate;
    else
        return false;
    // A tempo of 0 ends here as an infinite divider. ADivider has been overwritten even so, and is
    // meaningful only when the result is true.
    return std::isfinite(ADivider);
}

double StrToFloatStrict(const std::string& AText)
{
    const std::string text = Trim(AText);
    double value = 0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    // from_chars does not accept a leading plus sign.
    if (first != last && *first == '+')
        ++first;
    const auto result = std::from_chars(first, last, value);
    // The parser stops at the first character it cannot use, so the end is compared to refuse
    // texts such as "1.5x".
    if (text.empty() || result.ec != std::errc() || result.ptr != last)
        throw Exception("\"" + AText + "\" is an invalid floating point value");
    return value;
}

std::string TruncatedIntegerText(const std::string& ANumber)
{
    const double value = StrToFloatStrict(ANumber);
    // Truncation goes toward zero: "-1.9" gives -1.
    return std::to_string(static_cast<int64_t>(std::trunc(value)));
}
