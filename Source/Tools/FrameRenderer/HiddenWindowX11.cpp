#include "HiddenWindow.h"

#include "Common/UExceptions.h"

#include <X11/Xlib.h>

namespace {

// The connection stays open for the life of the process: the window lives as long.
Display* HiddenWindowDisplay = nullptr;

} // namespace

uintptr_t CreateHiddenWindow()
{
    Display* display = HiddenWindowDisplay = XOpenDisplay(nullptr);
    if (display == nullptr)
        throw Exception("Cannot open the X display (is DISPLAY set?).");
    const int screen = DefaultScreen(display);
    // Never mapped: the frames go into a framebuffer object, not into this window.
    const Window window =
        XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, 16, 16, 0, 0, BlackPixel(display, screen));
    XSync(display, False);
    if (window == 0)
        throw Exception("Cannot create a window for the OpenGL context.");
    return static_cast<uintptr_t>(window);
}
