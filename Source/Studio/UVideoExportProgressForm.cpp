/*
 * Runs one export behind a modal dialog. The constructor builds the widgets and starts the export,
 * a 100 ms timer polls it, and the poll that finds it finished reports the result and closes the
 * dialog. Cancel, Escape and the close button merely request a stop, so the dialog stays up until
 * a later poll sees the end.
 */
#include "UVideoExportProgressForm.h"

#include "UGuard.h"
#include "Video/UVideoExport.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

TVideoExportProgressForm::TVideoExportProgressForm(std::unique_ptr<TVideoExport> AExport,
                                                   std::function<void(const std::string&)> AOnEnd, QWidget* AParent)
    : QDialog(AParent), FExport(std::move(AExport)), FOnEnd(std::move(AOnEnd)), FTimer(new QTimer(this))
{
    setObjectName("VideoExportProgressForm");
    setWindowTitle("Exporting video");
    setModal(true);
    setMinimumWidth(460);
    VideoFileLabel = new QLabel(QString::fromStdString(FExport->Settings().OutputPath), this);
    VideoFileLabel->setObjectName("VideoFileLabel");
    VideoFileLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    VideoExportProgressBar = new QProgressBar(this);
    VideoExportProgressBar->setObjectName("VideoExportProgressBar");
    VideoExportProgressBar->setRange(0, static_cast<int>(FExport->FrameCount()));
    VideoExportProgressBar->setValue(0);
    VideoFramesLabel = new QLabel(this);
    VideoFramesLabel->setObjectName("VideoFramesLabel");
    VideoExportCancelButton = new QPushButton("Cancel", this);
    VideoExportCancelButton->setObjectName("VideoExportCancelButton");

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    buttons->addWidget(VideoExportCancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(VideoFileLabel);
    layout->addWidget(VideoExportProgressBar);
    layout->addWidget(VideoFramesLabel);
    layout->addSpacing(6);
    layout->addLayout(buttons);

    connect(VideoExportCancelButton, &QPushButton::clicked, this,
            [this] { RunGuarded(this, [this] { VideoExportCancelButtonClick(); }); });
    FTimer->setObjectName("VideoExportTimer");
    connect(FTimer, &QTimer::timeout, this, [this] { RunGuarded(this, [this] { VideoExportTimerTimer(); }); });
    FExport->Start();
    VideoExportTimerTimer();
    FTimer->start(100);
}

// Defined here because deleting FExport needs the complete TVideoExport, which the header only
// forward-declares.
TVideoExportProgressForm::~TVideoExportProgressForm() = default;

void TVideoExportProgressForm::VideoExportTimerTimer()
{
    const TVideoExportProgress progress = FExport->Progress();
    VideoExportProgressBar->setValue(static_cast<int>(progress.FramesDone));
    if (!FExport->Finished()) {
        // The disabled Cancel button doubles as the cancelling flag: without this test the next
        // poll would overwrite "Cancelling...".
        if (VideoExportCancelButton->isEnabled())
            VideoFramesLabel->setText(QString::fromStdString(progress.Text()));
        return;
    }
    // Stopped before the callback and the error message, so a timeout cannot re-enter this ending
    // should either process events.
    FTimer->stop();
    FExport->Wait();
    const std::string line = FExport->SummaryLine();
    if (FOnEnd)
        FOnEnd(line);
    // A cancelled export is no error: it gets just the summary line, while a failed one also shows
    // its message.
    if (!FExport->Succeeded() && !FExport->Cancelled())
        ShowErrorMessage(this, QString::fromStdString(FExport->ErrorText()));
    // Not reject(), which is overridden below and would leave the dialog open. The dialog result
    // is therefore Accepted even after failure or cancelling.
    accept();
}

void TVideoExportProgressForm::VideoExportCancelButtonClick()
{
    FExport->Cancel();
    VideoExportCancelButton->setEnabled(false);
    VideoFramesLabel->setText("Cancelling...");
}

void TVideoExportProgressForm::reject()
{
    // Escape and the window's close button cancel; the window closes once the export ended.
    if (!FExport->Finished())
        VideoExportCancelButtonClick();
}
