/*
 * Both functions turn raw values into what is displayed, with a fixed fallback for an unusable
 * value instead of an error.
 */
#include "UPreviewWindowText.h"

#include "Common/UStringHelpers.h"

#include <charconv>
#include <cmath>

std::string AverageFrameRateCaption(float AAverageFrameTimeMs)
{
    // The negated test also catches not-a-number, for which "<= 0.1f" would be false.
    if (!(AAverageFrameTimeMs > 0.1f))
        return "Avg fps not available.";
    const double framesPerSecond = 1000.0 / static_cast<double>(AAverageFrameTimeMs);
    // A frame time above 0.1 ms keeps the rate below 10000, so the digits fit.
    char digits[64];
    const auto result = std::to_chars(digits, digits + sizeof digits, framesPerSecond, std::chars_format::fixed, 1);
    return "Avg " + std::string(digits, result.ptr) + " fps";
}

TPreviewClientSize PreviewClientSize(std::string_view AResolutionX, std::string_view AResolutionY)
{
    TPreviewClientSize size;
    const int32_t width = StrToIntDef(AResolutionX, 0);
    const int32_t height = StrToIntDef(AResolutionY, 0);
    if (width > 0)
        size.Width = width;
    if (height > 0)
        size.Height = height;
    return size;
}
