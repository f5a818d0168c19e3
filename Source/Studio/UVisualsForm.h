#pragma once

// The preview window. The run thread's visuals library draws into the X11 window of its
// one child, a native widget that Qt never paints; the window itself has no controls, its
// caption shows the preview's frame rate and its context menu can keep it above others.
//
// The main window creates it hidden at start-up and then:
//   - sizes it after every full refresh: SetPreviewResolution(RESOLUTION_X, RESOLUTION_Y);
//   - before play: shows it when hidden, then Engine.SetVisualsWindowHandle(PreviewWindowHandle());
//   - on every position refresh: DisplayAverageFrameTime(Engine.GetAverageFrameTimeMs());
//   - for the screenshot: GrabPreviewFrame(Engine) after pausing.
// Nothing done to this window (showing, hiding, resizing, "Stay on top") gives the preview
// surface a new window id while a run thread may draw into it. Never call setWindowFlags or
// setParent on it: Qt re-creates native windows for those. Stop the run thread
// (Engine.StopAndTerminateRunThread) before the window is destroyed.

#include <QImage>
#include <QWidget>

#include <cstdint>
#include <string>

class QAction;
class QMenu;
class TEngine;

// The native child the library draws into with OpenGL from its own thread.
class TVisualsPreviewSurface : public QWidget {
    Q_OBJECT
public:
    explicit TVisualsPreviewSurface(QWidget* AParent = nullptr);
    QPaintEngine* paintEngine() const override { return nullptr; }

protected:
    void paintEvent(QPaintEvent*) override {}
};

class TVisualsForm : public QWidget {
    Q_OBJECT
public:
    explicit TVisualsForm(QWidget* AParent = nullptr);

    // The X11 window id the engine hands the run thread (creates the native window once).
    uintptr_t PreviewWindowHandle();
    TVisualsPreviewSurface* PreviewSurface() const { return FSurface; }

    // Caption "Avg N.N fps", or "Avg fps not available." for 0.1 ms or less and -1.
    void DisplayAverageFrameTime(float AValue);
    // Client size from the configuration's resolution values (640 x 480 when not integers).
    void SetPreviewResolution(const std::string& AResolutionX, const std::string& AResolutionY);
    // The frame the library draws, read back through the engine at the client size; a null
    // image when there is no run thread or the command failed.
    QImage GrabPreviewFrame(TEngine& AEngine);

    void setVisible(bool AVisible) override;

    QMenu* PopupMenu() const { return FPopupMenu; }
    QAction* StayOnTopMenuItem() const { return FStayOnTopMenuItem; }

private:
    void StayOnTopMenuItemClick();
    void ApplyStayOnTop();

    TVisualsPreviewSurface* FSurface;
    QMenu* FPopupMenu;
    QAction* FStayOnTopMenuItem;
};
