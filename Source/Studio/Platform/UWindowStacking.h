#pragma once

// Keeps a top-level window above others, or lets it go back to normal, on the window as it
// exists: no native window is re-created (Qt's own stay-on-top flag re-creates a window's
// native window, and with it every native child, the next time it is shown). Qt does not
// know of the hint, so the caller applies it again after every show.

class QWidget;

// True when the window system took the request (the window's native window exists).
bool SetWindowStaysOnTop(QWidget* AWindow, bool AValue);
// Whether the window's native window carries the stay-on-top state (what the window system
// was told last; the window manager may still overrule it).
bool WindowStaysOnTop(QWidget* AWindow);
