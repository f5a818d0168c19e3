#pragma once

// A window that is never shown, for a visuals library to make its OpenGL context on.

#include <cstdint>
#include <string>

// The window's id; raises Exception when the window system cannot be reached.
uintptr_t CreateHiddenWindow();
