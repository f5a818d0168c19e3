/*
 * Blocks in XSync on Qt's own X11 connection until the server has handled its requests, and
 * returns at once without one.
 */
#include "Platform/UWindowSystemSync.h"

#include <QGuiApplication>

#include <X11/Xlib.h>

void SyncWindowSystem()
{
    const auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (x11 != nullptr && x11->display() != nullptr)
        XSync(x11->display(), False);
}
