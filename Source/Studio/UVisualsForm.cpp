#include "UVisualsForm.h"

#include "Engine/UEngine.h"
#include "Model/UPreviewWindowText.h"
#include "Runtime/URunThread.h"
#include "UGuard.h"
#include "Platform/UWindowStacking.h"

#include <QAction>
#include <QMenu>
#include <QVBoxLayout>

TVisualsPreviewSurface::TVisualsPreviewSurface(QWidget* AParent)
    : QWidget(AParent)
{
    setObjectName(QStringLiteral("VisualsPreviewSurface"));
    // The library owns every pixel of this window: Qt neither paints nor clears it.
    setAttribute(Qt::WA_NativeWindow);
    setAttribute(Qt::WA_PaintOnScreen);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    // Siblings and parents stay non-native: only this widget gets its own X11 window.
    setAttribute(Qt::WA_DontCreateNativeAncestors);
    setContextMenuPolicy(Qt::NoContextMenu); // the form's menu handles the click
}

TVisualsForm::TVisualsForm(QWidget* AParent)
    : QWidget(AParent, Qt::Window)
    , FSurface(new TVisualsPreviewSurface(this))
    , FPopupMenu(new QMenu(this))
    , FStayOnTopMenuItem(new QAction(QStringLiteral("Stay on top"), this))
{
    setObjectName(QStringLiteral("TVisualsForm"));
    setWindowTitle(QStringLiteral("Visuals preview"));
    setAttribute(Qt::WA_QuitOnClose, false); // closing only hides it

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FSurface);
    SetPreviewResolution("", "");

    FPopupMenu->setObjectName(QStringLiteral("PopupMenu1"));
    FStayOnTopMenuItem->setObjectName(QStringLiteral("StayOnTopMenuItem"));
    FStayOnTopMenuItem->setCheckable(true);
    FStayOnTopMenuItem->setChecked(false);
    FPopupMenu->addAction(FStayOnTopMenuItem);
    connect(FStayOnTopMenuItem, &QAction::triggered, this,
            [this] { RunGuarded(this, [this] { StayOnTopMenuItemClick(); }); });
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& APosition) { FPopupMenu->popup(mapToGlobal(APosition)); });
}

uintptr_t TVisualsForm::PreviewWindowHandle()
{
    return static_cast<uintptr_t>(FSurface->winId());
}

void TVisualsForm::DisplayAverageFrameTime(float AValue)
{
    setWindowTitle(QString::fromStdString(AverageFrameRateCaption(AValue)));
}

void TVisualsForm::SetPreviewResolution(const std::string& AResolutionX, const std::string& AResolutionY)
{
    const TPreviewClientSize size = PreviewClientSize(AResolutionX, AResolutionY);
    resize(size.Width, size.Height);
}

QImage TVisualsForm::GrabPreviewFrame(TEngine& AEngine)
{
    TCoreImage frame;
    frame.Width = FSurface->width();
    frame.Height = FSurface->height();
    if (!AEngine.DrawOneFrameToBitmap(frame) || frame.Pixels.size() != size_t(frame.Width) * size_t(frame.Height))
        return QImage();
    return QImage(reinterpret_cast<const uchar*>(frame.Pixels.data()), frame.Width, frame.Height,
                  QImage::Format_RGB32)
        .copy();
}

void TVisualsForm::StayOnTopMenuItemClick()
{
    // The action has ticked or unticked itself already; the window follows the tick.
    ApplyStayOnTop();
}

void TVisualsForm::setVisible(bool AVisible)
{
    QWidget::setVisible(AVisible);
    // Showing rewrites the window's state from what Qt knows, which is not the hint.
    if (AVisible)
        ApplyStayOnTop();
}

void TVisualsForm::ApplyStayOnTop()
{
    // Not through the window flags: changing Qt's stay-on-top flag re-creates the native
    // window at the next show and destroys the preview surface's window with it, under a run
    // thread that draws into it. Before the window exists the tick is applied when it is shown.
    SetWindowStaysOnTop(this, FStayOnTopMenuItem->isChecked());
}
