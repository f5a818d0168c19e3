#pragma once

// Makes the window system's client library safe for the preview's own connection on the run
// thread. Call first thing in main(), before any window or thread exists.
void InitWindowSystemThreads();

// Waits until the window system has carried out every request of the studio's connection,
// so that a window id handed to another process names a window that exists there too.
void SyncWindowSystem();
