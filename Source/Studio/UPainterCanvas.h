#pragma once

#include "Model/UCanvas.h"

#include <QFontMetrics>
#include <QRect>

class QPainter;

// The studio's small canvas over a QPainter. AClip is the part of the widget that the paint
// event asked for (QPaintEvent::rect); text uses the painter's font.
class TPainterCanvas : public TCanvas {
public:
    TPainterCanvas(QPainter& APainter, const QRect& AClip);

    void FillRect(const TCanvasRect& ARect, TCanvasColor AColor) override;
    void TextOut(int32_t AX, int32_t AY, const std::string& AText, TCanvasColor AColor) override;
    int32_t TextWidth(const std::string& AText) override;
    TCanvasRect ClipRect() const override;

private:
    QPainter& FPainter;
    QRect FClip;
    QFontMetrics FMetrics;
};
