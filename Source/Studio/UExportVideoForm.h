#pragma once

// The "Export video..." dialog: file name, format, size, frame rate and range.

#include "Model/UVideoExportChoices.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;

class TExportVideoForm : public QDialog {
public:
    TExportVideoForm(const TVideoExportChoices& AChoices, QWidget* AParent);

    // The chosen settings; raises Exception when the choice is incomplete.
    TVideoExportSettings Settings() const;

    QLineEdit* VideoFileNameEdit;
    QPushButton* VideoFileNameButton;
    QComboBox* VideoFormatComboBox;
    QComboBox* VideoSizeComboBox;
    QComboBox* VideoFpsComboBox;
    QComboBox* VideoRangeComboBox;
    QPushButton* VideoExportButton;
    QPushButton* VideoCancelButton;

private:
    void VideoFileNameButtonClick();
    void VideoFormatComboBoxChange();
    void VideoExportButtonClick();

    const TVideoExportChoices& FChoices;
};
