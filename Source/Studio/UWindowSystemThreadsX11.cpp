/*
 * Turns on Xlib's own locking, which must precede other Xlib calls.
 */
#include "UWindowSystemThreads.h"

#include <X11/Xlib.h>

void InitWindowSystemThreads() {
    XInitThreads();
}
