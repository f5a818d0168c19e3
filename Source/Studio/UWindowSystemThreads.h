#pragma once

// Makes the window system's client library safe for the preview's own connection on the run
// thread. Call first thing in main(), before any window or thread exists.
void InitWindowSystemThreads();
