// The window system on Linux: X11 through Xlib.

#include "Platform/PlatformWindowSystem.h"

#include <dlfcn.h>

namespace Platform {

void PrepareWindowSystemForThreads()
{
    // Xlib must be told before any other call of it in the process. The studio does not
    // link Xlib itself (the testing libraries do), so the call is looked up at run time.
    void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_GLOBAL);
    if (!xlib)
        return;
    using TXInitThreads = int (*)();
    if (auto initThreads = reinterpret_cast<TXInitThreads>(dlsym(xlib, "XInitThreads")))
        initThreads();
}

} // namespace Platform
