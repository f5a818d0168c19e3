#pragma once

#include "Model/UCanvas.h"

#include <vector>

// A canvas over a plain in-memory picture. Text is not rasterised: every TextOut is
// recorded, and each character measures a fixed 6 pixels. Keeps count of the fills and of
// the columns that any fill touched, so that callers can see how much a paint cost.
class TMemoryCanvas : public TCanvas {
public:
    struct TTextItem {
        int32_t X;
        int32_t Y;
        std::string Text;
        TCanvasColor Color;
    };
    static constexpr int32_t CHARACTER_WIDTH = 6;

    TMemoryCanvas(int32_t AWidth, int32_t AHeight, TCanvasColor ABackground = {});

    void FillRect(const TCanvasRect& ARect, TCanvasColor AColor) override;
    void TextOut(int32_t AX, int32_t AY, const std::string& AText, TCanvasColor AColor) override;
    int32_t TextWidth(const std::string& AText) override;
    TCanvasRect ClipRect() const override { return FClip; }

    // Limits drawing to ARect (within the picture), as a partial repaint does.
    void SetClipRect(const TCanvasRect& ARect);
    // Forgets the texts and the counts; the picture stays.
    void ResetCounts();

    int32_t Width() const { return FWidth; }
    int32_t Height() const { return FHeight; }
    TCanvasColor Pixel(int32_t AX, int32_t AY) const;
    const std::vector<TTextItem>& Texts() const { return FTexts; }
    int32_t FillCount() const { return FFillCount; }
    // Number of columns that at least one fill since the last ResetCounts reached.
    int32_t TouchedColumnCount() const;

private:
    int32_t FWidth;
    int32_t FHeight;
    TCanvasRect FClip;
    std::vector<TCanvasColor> FPixels;
    std::vector<TTextItem> FTexts;
    std::vector<bool> FTouchedColumns;
    int32_t FFillCount = 0;
};
