#pragma once

// Support for the shader editor's window tests: the driver's own compiler log of a shader
// and a native window for the preview to draw into.

#include <QPaintEngine>
#include <QWidget>

#include <string>

// Compiles AFragmentShader with the display's OpenGL driver (a context of the test's own)
// and returns the compiler's log, empty when it compiled without messages.
std::string DriverCompileLog(const std::string& AFragmentShader);

// A window the run thread draws into: Qt never paints over it.
class TNativePreviewWidget : public QWidget {
public:
    explicit TNativePreviewWidget(int AWidth, int AHeight)
    {
        setAttribute(Qt::WA_NativeWindow);
        setAttribute(Qt::WA_PaintOnScreen);
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_NoSystemBackground);
        resize(AWidth, AHeight);
    }
    QPaintEngine* paintEngine() const override { return nullptr; }
};
