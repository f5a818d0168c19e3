#pragma once

// The progress of a running video export: frames done, time left, and Cancel. The export
// runs on a thread of its own; this window polls it and the studio stays responsive.

#include <QDialog>

#include <functional>
#include <memory>
#include <string>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class TVideoExport;

class TVideoExportProgressForm : public QDialog {
public:
    // Takes the export over and starts it. AOnEnd gets the line for the log when it ends.
    TVideoExportProgressForm(std::unique_ptr<TVideoExport> AExport, std::function<void(const std::string&)> AOnEnd,
                             QWidget* AParent);
    ~TVideoExportProgressForm() override;

    QLabel* VideoFileLabel;
    QProgressBar* VideoExportProgressBar;
    QLabel* VideoFramesLabel;
    QPushButton* VideoExportCancelButton;

    // Shows the export's state now (the timer does so every 100 ms).
    void VideoExportTimerTimer();

protected:
    void reject() override;

private:
    void VideoExportCancelButtonClick();

    std::unique_ptr<TVideoExport> FExport;
    std::function<void(const std::string&)> FOnEnd;
    QTimer* FTimer;
};
