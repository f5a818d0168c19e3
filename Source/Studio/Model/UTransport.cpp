/*
 * Computes seek distances, jump targets, display texts and ruler units from plain numbers, keeping
 * no state. Frame arithmetic for seeks and jumps runs in 64 bits and is narrowed at the end.
 */
#include "Model/UTransport.h"

#include "Common/UStringHelpers.h"

#include <charconv>
#include <cmath>

uint32_t SeekStep(uint32_t ASampleRate, bool APlaying)
{
    // At 44100 this gives 11025 frames while playing and 441 while paused. The 64-bit product
    // matters for rates above about 17 million, where 250 times the rate exceeds 32 bits.
    return static_cast<uint32_t>(static_cast<uint64_t>(ASampleRate) * (APlaying ? 250u : 10u) / 1000u);
}

std::optional<int32_t> BiggerJumpTarget(int32_t APosition, float ATimeDivider, bool APlaying, bool AForward)
{
    const double truncated = std::trunc(static_cast<double>(ATimeDivider));
    // A divider that is not finite or too large for 32 bits counts as 0: no jump while paused, and
    // a target equal to APosition while playing.
    const int64_t unit = std::isfinite(truncated) && std::fabs(truncated) < 2147483647.0 ? static_cast<int64_t>(truncated) : 0;
    int64_t target;
    if (APlaying) {
        target = AForward ? int64_t{APosition} + unit : int64_t{APosition} - unit;
    } else {
        if (unit < 1)
            return std::nullopt;
        if (AForward) {
            // With a unit of 100, position 250 goes to 250 + 100 - 50 = 300, and 300 goes on to
            // 400.
            target = int64_t{APosition} + unit - int64_t{APosition} % unit;
        } else {
            // Starting one frame earlier makes a position already on the grid move: 300 becomes
            // 299 - 99 = 200.
            const int64_t previous = int64_t{APosition} - 1;
            target = previous - previous % unit;
        }
    }
    if (target > INT32_MAX || target < INT32_MIN)
        return std::nullopt;
    return static_cast<int32_t>(target);
}

std::string FormatMusicalTime(float AValue)
{
    char buffer[64];
    // Round to six significant digits first, then show four decimals.
    auto rounded = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(AValue), std::chars_format::scientific, 5);
    double value = 0;
    std::from_chars(buffer, rounded.ptr, value, std::chars_format::scientific);
    auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 4);
    std::string text(buffer, written.ptr);
    if (text.starts_with('-') && text.find_first_of("123456789") == std::string::npos)
        text.erase(0, 1); // a tiny negative value reads 0.0000, not -0.0000
    return text;
}

std::string TimeDisplayText(int32_t AAudioPosition, float AMusicalTime)
{
    return "Audio sample: " + std::to_string(AAudioPosition) + "\nTime: " + FormatMusicalTime(AMusicalTime);
}

float MinorRulerUnit(const std::string& ATimeBase, const std::string& ABeatsPerBar, float ATimeDivider)
{
    if (ATimeBase != "bars")
        return 0;
    const int32_t beatsPerBar = StrToIntDef(Trim(ABeatsPerBar), 1);
    if (beatsPerBar <= 0)
        return 0;
    // A divider of 1000 frames with 3 beats gives 333.
    return std::trunc(ATimeDivider / static_cast<float>(beatsPerBar));
}
