#pragma once

// The window system, as far as the processes that host the testing libraries must set it up.

namespace Platform {

// Prepares the window system for use from several threads (the testing libraries talk to
// it from the run thread). Call first thing in main(); harmless where nothing is needed.
void PrepareWindowSystemForThreads();

} // namespace Platform
