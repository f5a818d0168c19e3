/*
 * Asks the X server for a window's attributes over a short-lived connection and takes a failed
 * request to mean that the window does not exist.
 */
#include "XWindowProbe.h"

#include <X11/Xlib.h>

bool XWindowExists(uintptr_t AWindow)
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return false;
    // Xlib's default handler ends the process on an error such as BadWindow. The handler is
    // process-wide, so the old one is put back.
    XErrorHandler oldHandler = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    XWindowAttributes attributes;
    const bool exists = XGetWindowAttributes(display, static_cast<Window>(AWindow), &attributes) != 0;
    XSync(display, False);
    XSetErrorHandler(oldHandler);
    XCloseDisplay(display);
    return exists;
}
