#pragma once

// What the preview window shows, decided without any widget: the caption for the preview's
// average frame time, and the client size for the configuration's resolution values.

#include <string>
#include <string_view>

// "Avg 59.9 fps" for 16.7 ms (1000 / AValue with one decimal, "." whatever the locale);
// "Avg fps not available." for 0.1 ms or less, -1 (no run thread) and not-a-number.
std::string AverageFrameRateCaption(float AAverageFrameTimeMs);

struct TPreviewClientSize {
    int Width = 640;
    int Height = 480;
    bool operator==(const TPreviewClientSize&) const = default;
};

// The effective RESOLUTION_X and RESOLUTION_Y as integers; 640 and 480 for a value that is
// not a positive integer.
TPreviewClientSize PreviewClientSize(std::string_view AResolutionX, std::string_view AResolutionY);
