#pragma once

// Builds and scripts run on the UI thread and block its event loop. So that the log shows
// lines while a program prints them, and the window its build colour and caption, the main
// window calls Poll() from its log handler: at most every AIntervalMilliseconds it lets Qt
// handle what is pending for the screen (paints, exposes, resizes, posted updates), never
// user input and never timers, so nothing the user does and no timer of the studio can
// re-enter the engine in the middle of a build. Posted events do run (queued calls and
// QTimer::singleShot with 0 ms among them: keep engine calls out of those). A build printing
// many lines is not slowed down by a repaint per line.

#include <QElapsedTimer>

class TPaintWhileBusy {
public:
    explicit TPaintWhileBusy(int AIntervalMilliseconds = 50);

    // Handles pending screen work when the interval has passed since the last time.
    void Poll();
    // Handles pending screen work now (the start and end of a build).
    void PaintNow();

private:
    QElapsedTimer FSinceLastPaint;
    int FIntervalMilliseconds;
};
