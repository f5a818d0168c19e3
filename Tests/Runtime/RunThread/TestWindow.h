#pragma once

// A window of the test's own, standing in for the studio's preview window. Without an X
// display it has no handle (0).

#include <X11/Xlib.h>

#include <cstdint>

class TTestWindow {
public:
    TTestWindow(int AWidth, int AHeight)
    {
        FDisplay = XOpenDisplay(nullptr);
        if (FDisplay == nullptr)
            return;
        FWindow = XCreateSimpleWindow(FDisplay, DefaultRootWindow(FDisplay), 0, 0, AWidth, AHeight, 0, 0, 0);
        XMapWindow(FDisplay, FWindow);
        XSync(FDisplay, False);
    }
    ~TTestWindow()
    {
        if (FDisplay == nullptr)
            return;
        XDestroyWindow(FDisplay, FWindow);
        XCloseDisplay(FDisplay);
    }
    TTestWindow(const TTestWindow&) = delete;
    TTestWindow& operator=(const TTestWindow&) = delete;

    uintptr_t Handle() const { return FWindow; }

private:
    Display* FDisplay = nullptr;
    Window FWindow = 0;
};
