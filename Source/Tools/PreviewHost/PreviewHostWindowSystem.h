#pragma once

// The window system as the preview host needs it: ready for the run thread's own
// connection, and errors reported instead of ending the process.

// Call first thing in main(), before any testing library is loaded.
void PrepareHostWindowSystem();
