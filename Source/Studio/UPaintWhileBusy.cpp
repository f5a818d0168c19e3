#include "UPaintWhileBusy.h"

#include <QCoreApplication>
#include <QEventLoop>

TPaintWhileBusy::TPaintWhileBusy(int AIntervalMilliseconds)
    : FIntervalMilliseconds(AIntervalMilliseconds)
{
    FSinceLastPaint.start();
}

void TPaintWhileBusy::Poll()
{
    if (FSinceLastPaint.elapsed() >= FIntervalMilliseconds)
        PaintNow();
}

void TPaintWhileBusy::PaintNow()
{
    // Twice: what the first pass takes in (e.g. a batch of log lines) asks for its paint,
    // which the second pass carries out.
    for (int pass = 0; pass < 2; ++pass)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::X11ExcludeTimers);
    FSinceLastPaint.restart();
}
