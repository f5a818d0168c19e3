/*
 * Fills are cut to the clip rectangle and written into a row-major pixel array, while texts are
 * only appended to a list. The fill count, the touched columns and the text list grow until
 * ResetCounts clears them, so a caller measures one paint by resetting before it and reading
 * afterwards.
 */
#include "Model/UMemoryCanvas.h"

#include <algorithm>

// Negative sizes become 0. The clip, the pixels and the column flags are sized from FWidth and
// FHeight, so those two must stay declared first.
TMemoryCanvas::TMemoryCanvas(int32_t AWidth, int32_t AHeight, TCanvasColor ABackground)
    : FWidth(std::max(AWidth, 0)), FHeight(std::max(AHeight, 0)), FClip{0, 0, FWidth, FHeight},
      FPixels(static_cast<size_t>(FWidth) * FHeight, ABackground), FTouchedColumns(FWidth, false)
{
}

void TMemoryCanvas::FillRect(const TCanvasRect& ARect, TCanvasColor AColor)
{
    // Counted before clipping, so a fill wholly outside the clip still adds one.
    ++FFillCount;
    const int32_t left = std::max(ARect.Left, FClip.Left);
    const int32_t right = std::min(ARect.Right, FClip.Right);
    const int32_t top = std::max(ARect.Top, FClip.Top);
    const int32_t bottom = std::min(ARect.Bottom, FClip.Bottom);
    // Right and Bottom are exclusive: with a clip of 0 to 100, a fill from 90 to 120 writes
    // columns 90 to 99.
    if (left >= right || top >= bottom)
        return;
    for (int32_t x = left; x < right; ++x) {
        FTouchedColumns[x] = true;
        for (int32_t y = top; y < bottom; ++y)
            FPixels[static_cast<size_t>(y) * FWidth + x] = AColor;
    }
}

void TMemoryCanvas::TextOut(int32_t AX, int32_t AY, const std::string& AText, TCanvasColor AColor)
{
    FTexts.push_back({AX, AY, AText, AColor});
}

int32_t TMemoryCanvas::TextWidth(const std::string& AText)
{
    return static_cast<int32_t>(AText.size()) * CHARACTER_WIDTH;
}

void TMemoryCanvas::SetClipRect(const TCanvasRect& ARect)
{
    // Clamping each edge into the picture keeps the indexes in FillRect within both arrays.
    FClip = {std::clamp(ARect.Left, 0, FWidth), std::clamp(ARect.Top, 0, FHeight), std::clamp(ARect.Right, 0, FWidth),
        std::clamp(ARect.Bottom, 0, FHeight)};
}

void TMemoryCanvas::ResetCounts()
{
    FTexts.clear();
    FFillCount = 0;
    std::fill(FTouchedColumns.begin(), FTouchedColumns.end(), false);
}

TCanvasColor TMemoryCanvas::Pixel(int32_t AX, int32_t AY) const
{
    return FPixels.at(static_cast<size_t>(AY) * FWidth + AX);
}

int32_t TMemoryCanvas::TouchedColumnCount() const
{
    return static_cast<int32_t>(std::count(FTouchedColumns.begin(), FTouchedColumns.end(), true));
}
