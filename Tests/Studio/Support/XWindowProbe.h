#pragma once

#include <cstdint>

// True while the X server knows the window (asked on a connection of its own, so a window
// that is gone gives no error on the application's connection).
bool XWindowExists(uintptr_t AWindow);
