#pragma once

#include <cstdint>
#include <string>

// A colour as red, green and blue, each 0 to 255.
struct TCanvasColor {
    uint8_t R = 0;
    uint8_t G = 0;
    uint8_t B = 0;
    friend bool operator==(const TCanvasColor&, const TCanvasColor&) = default;
};

// A rectangle in pixels. Right and Bottom lie just outside it: (0, 0, 10, 20) covers
// columns 0 to 9 and rows 0 to 19.
struct TCanvasRect {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;
    int32_t Width() const { return Right - Left; }
    int32_t Height() const { return Bottom - Top; }
    bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
    friend bool operator==(const TCanvasRect&, const TCanvasRect&) = default;
};

// The little the waveform strip and its rulers need from a drawing surface. Text is drawn
// in the surface's small label font with a transparent background.
class TCanvas {
public:
    virtual ~TCanvas() = default;
    virtual void FillRect(const TCanvasRect& ARect, TCanvasColor AColor) = 0;
    // Draws AText with its top-left corner at (AX, AY).
    virtual void TextOut(int32_t AX, int32_t AY, const std::string& AText, TCanvasColor AColor) = 0;
    virtual int32_t TextWidth(const std::string& AText) = 0;
    // The part of the surface that this paint will actually show; drawing outside it is
    // thrown away, so painters may skip it. The whole surface unless a repaint is partial.
    virtual TCanvasRect ClipRect() const = 0;
};
