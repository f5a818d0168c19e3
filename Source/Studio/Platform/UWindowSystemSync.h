#pragma once

// Waits until the window system has carried out every request of the studio's connection,
// so that a window id handed to another process names a window that exists there too.
void SyncWindowSystem();
