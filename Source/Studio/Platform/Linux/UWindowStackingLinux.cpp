// Stay-on-top through the window manager's _NET_WM_STATE_ABOVE state on X11. The state is
// written into the window's _NET_WM_STATE property (what a window manager reads when the
// window is mapped) and asked for with a client message to the root window (how a mapped
// window's state is changed). Both go through Qt's own connection, so they follow Qt's
// requests for the window in order.
#include "Platform/UWindowStacking.h"

#include <QGuiApplication>
#include <qguiapplication_platform.h>
#include <QWidget>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <vector>

namespace {

Display* QtDisplay()
{
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->display() : nullptr;
}

std::vector<Atom> ReadNetWmState(Display* ADisplay, ::Window AWindow, Atom AState)
{
    std::vector<Atom> atoms;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(ADisplay, AWindow, AState, 0, 1024, False, XA_ATOM, &type, &format, &count, &remaining,
                           &data) == Success &&
        data != nullptr && type == XA_ATOM && format == 32) {
        const auto* values = reinterpret_cast<const long*>(data);
        for (unsigned long i = 0; i < count; ++i)
            atoms.push_back(static_cast<Atom>(values[i]));
    }
    if (data != nullptr)
        XFree(data);
    return atoms;
}

} // namespace

bool SetWindowStaysOnTop(QWidget* AWindow, bool AValue)
{
    Display* display = QtDisplay();
    if (display == nullptr || AWindow == nullptr || !AWindow->testAttribute(Qt::WA_WState_Created))
        return false;
    const auto window = static_cast<::Window>(AWindow->winId());
    const Atom state = XInternAtom(display, "_NET_WM_STATE", False);
    const Atom above = XInternAtom(display, "_NET_WM_STATE_ABOVE", False);

    std::vector<Atom> atoms = ReadNetWmState(display, window, state);
    std::erase(atoms, above);
    if (AValue)
        atoms.push_back(above);
    std::vector<long> values(atoms.begin(), atoms.end());
    XChangeProperty(display, window, state, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(values.data()), static_cast<int>(values.size()));

    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = state;
    event.xclient.format = 32;
    event.xclient.data.l[0] = AValue ? 1 : 0; // _NET_WM_STATE_ADD, _NET_WM_STATE_REMOVE
    event.xclient.data.l[1] = static_cast<long>(above);
    event.xclient.data.l[3] = 1; // a normal application
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display);
    return true;
}

bool WindowStaysOnTop(QWidget* AWindow)
{
    Display* display = QtDisplay();
    if (display == nullptr || AWindow == nullptr || !AWindow->testAttribute(Qt::WA_WState_Created))
        return false;
    const Atom above = XInternAtom(display, "_NET_WM_STATE_ABOVE", False);
    for (Atom atom : ReadNetWmState(display, static_cast<::Window>(AWindow->winId()),
                                    XInternAtom(display, "_NET_WM_STATE", False)))
        if (atom == above)
            return true;
    return false;
}
