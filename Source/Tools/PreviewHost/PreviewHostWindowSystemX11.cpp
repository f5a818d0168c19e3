// Xlib in the preview host: threads enabled before any other Xlib call, and handlers that
// report errors on stderr. Xlib's own handler ends the process on the first protocol
// error (a window the studio has just destroyed, say), which the studio would take for a
// crash; a broken connection still ends the host, with an exit code of its own.

#include "PreviewHostWindowSystem.h"

#include "Runtime/UPreviewHostProtocol.h"

#include <X11/Xlib.h>

#include <cstdio>
#include <unistd.h>

namespace {

int ReportError(Display* ADisplay, XErrorEvent* AEvent)
{
    char text[256] = "";
    XGetErrorText(ADisplay, AEvent->error_code, text, sizeof text);
    std::fprintf(stderr, "IntroforgerPreviewHost: X error %d (%s), request %d.%d, resource 0x%lx\n",
                 int(AEvent->error_code), text, int(AEvent->request_code), int(AEvent->minor_code),
                 static_cast<unsigned long>(AEvent->resourceid));
    return 0;
}

int ReportConnectionLost(Display*)
{
    std::fprintf(stderr, "IntroforgerPreviewHost: the connection to the X server was lost.\n");
    _exit(PREVIEW_HOST_EXIT_WINDOW_SYSTEM_LOST);
}

} // namespace

void PrepareHostWindowSystem()
{
    XInitThreads();
    XSetErrorHandler(ReportError);
    XSetIOErrorHandler(ReportConnectionLost);
}
