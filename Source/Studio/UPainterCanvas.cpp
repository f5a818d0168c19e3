/*
 * Draws the calls of TCanvas with a QPainter, turning edge-based rectangles and top-based text
 * positions into what Qt expects.
 */
#include "UPainterCanvas.h"

#include <QPainter>

TPainterCanvas::TPainterCanvas(QPainter& APainter, const QRect& AClip)
    : FPainter(APainter), FClip(AClip), FMetrics(APainter.fontMetrics())
{
}

void TPainterCanvas::FillRect(const TCanvasRect& ARect, TCanvasColor AColor)
{
    if (ARect.IsEmpty())
        return;
    FPainter.fillRect(QRect(ARect.Left, ARect.Top, ARect.Width(), ARect.Height()), QColor(AColor.R, AColor.G, AColor.B));
}

void TPainterCanvas::TextOut(int32_t AX, int32_t AY, const std::string& AText, TCanvasColor AColor)
{
    FPainter.setPen(QColor(AColor.R, AColor.G, AColor.B));
    // drawText wants the baseline: with AY 30 and an ascent of 12 it gets 42.
    FPainter.drawText(AX, AY + FMetrics.ascent(), QString::fromStdString(AText));
}

int32_t TPainterCanvas::TextWidth(const std::string& AText)
{
    return FMetrics.horizontalAdvance(QString::fromStdString(AText));
}

TCanvasRect TPainterCanvas::ClipRect() const
{
    // QRect::right() would be one less: left 10 and width 5 give 15 here.
    return {FClip.left(), FClip.top(), FClip.left() + FClip.width(), FClip.top() + FClip.height()};
}
