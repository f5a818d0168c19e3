/*
 * Builds the export dialog and turns the state of its widgets into export settings. The widgets
 * are the only store of the user's choices: Settings() reads them afresh at each call, both for
 * the handlers here and for the owner of the dialog. The lists, the default name and the rules for
 * combining choices come from the choices object, which the dialog refers to by combo box index.
 */
#include "UExportVideoForm.h"

#include "UGuard.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Items keep the order of AItems, because callers pass the selected index, not the caption, back
// to the choices object. An empty list leaves the index at -1.
QComboBox* NewComboBox(const char* AName, const std::vector<std::string>& AItems, QWidget* AParent)
{
    auto* box = new QComboBox(AParent);
    box->setObjectName(AName);
    for (const std::string& item : AItems)
        box->addItem(QString::fromStdString(item));
    return box;
}

} // namespace

// FChoices is a reference, so the object passed in must outlive the dialog.
TExportVideoForm::TExportVideoForm(const TVideoExportChoices& AChoices, QWidget* AParent)
    : QDialog(AParent), FChoices(AChoices)
{
    setObjectName("ExportVideoForm");
    setWindowTitle("Export video");
    VideoFileNameEdit = new QLineEdit(QString::fromStdString(AChoices.DefaultFile()), this);
    VideoFileNameEdit->setObjectName("VideoFileNameEdit");
    VideoFileNameEdit->setMinimumWidth(420);
    VideoFileNameButton = new QPushButton("Browse...", this);
    VideoFileNameButton->setObjectName("VideoFileNameButton");
    VideoFormatComboBox = NewComboBox("VideoFormatComboBox", AChoices.FormatCaptions(), this);
    VideoSizeComboBox = NewComboBox("VideoSizeComboBox", AChoices.SizeCaptions(), this);
    VideoFpsComboBox = NewComboBox("VideoFpsComboBox", AChoices.FramesPerSecondCaptions(), this);
    VideoRangeComboBox = NewComboBox("VideoRangeComboBox", AChoices.RangeCaptions(), this);
    VideoExportButton = new QPushButton("Export", this);
    VideoExportButton->setObjectName("VideoExportButton");
    VideoExportButton->setDefault(true);
    VideoCancelButton = new QPushButton("Cancel", this);
    VideoCancelButton->setObjectName("VideoCancelButton");

    auto* fileRow = new QHBoxLayout();
    fileRow->addWidget(VideoFileNameEdit, 1);
    fileRow->addWidget(VideoFileNameButton);
    auto* form = new QFormLayout();
    form->addRow("File:", fileRow);
    form->addRow("Format:", VideoFormatComboBox);
    form->addRow("Size:", VideoSizeComboBox);
    form->addRow("Frame rate:", VideoFpsComboBox);
    form->addRow("Range:", VideoRangeComboBox);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    buttons->addWidget(VideoExportButton);
    buttons->addWidget(VideoCancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addSpacing(8);
    layout->addLayout(buttons);

    // Connected after the boxes are filled: adding the first item moves the index from -1 to 0,
    // and that signal would otherwise run the format handler on the default name.
    connect(VideoFileNameButton, &QPushButton::clicked, this,
            [this] { RunGuarded(this, [this] { VideoFileNameButtonClick(); }); });
    connect(VideoFormatComboBox, &QComboBox::currentIndexChanged, this,
            [this] { RunGuarded(this, [this] { VideoFormatComboBoxChange(); }); });
    connect(VideoExportButton, &QPushButton::clicked, this,
            [this] { RunGuarded(this, [this] { VideoExportButtonClick(); }); });
    connect(VideoCancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

TVideoExportSettings TExportVideoForm::Settings() const
{
    return FChoices.Settings(VideoFileNameEdit->text().trimmed().toStdString(), VideoFormatComboBox->currentIndex(),
                             VideoSizeComboBox->currentIndex(), VideoFpsComboBox->currentIndex(),
                             VideoRangeComboBox->currentIndex());
}

void TExportVideoForm::VideoFileNameButtonClick()
{
    // A PNG sequence goes into a folder, so it gets its own title and neither suffix nor name
    // filter.
    const bool folder = Settings().Container == TVideoContainer::PngSequence;
    QFileDialog dialog(this, folder ? "Folder for the PNG sequence" : "Save video");
    dialog.setObjectName("SaveVideoDialog");
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.selectFile(VideoFileNameEdit->text());
    if (!folder) {
        // Index 1 must stay the mkv entry of FormatCaptions(); any other format that is not a
        // folder is treated as mp4.
        const bool mkv = VideoFormatComboBox->currentIndex() == 1;
        // The suffix is added to a name typed without one, so "clip" comes back as "clip.mkv" when
        // mkv is selected.
        dialog.setDefaultSuffix(mkv ? "mkv" : "mp4");
        dialog.setNameFilter(mkv ? "*.mkv (*.mkv)" : "*.mp4 (*.mp4)");
    }
    // Cancelling leaves the name in the edit as it was.
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        VideoFileNameEdit->setText(dialog.selectedFiles().first());
}

// Runs on every index change, by the user or by code, and passes the name through
// FileNameForFormat so that it follows the new format.
void TExportVideoForm::VideoFormatComboBoxChange()
{
    VideoFileNameEdit->setText(QString::fromStdString(TVideoExportChoices::FileNameForFormat(
        VideoFileNameEdit->text().trimmed().toStdString(), VideoFormatComboBox->currentIndex())));
}

void TExportVideoForm::VideoExportButtonClick()
{
    // Called only for its check, with the result dropped; the exception skips accept() and ends in
    // RunGuarded.
    Settings(); // an incomplete choice raises and the dialog stays
    accept();
}
