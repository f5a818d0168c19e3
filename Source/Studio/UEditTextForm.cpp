/*
 * Loads a text file into an editor each time the window is newly shown, and writes it back on
 * request. The path has to be set before the show, because the show itself triggers the read.
 * Loading also records which encoding the bytes had, and saving uses that record to choose how to
 * encode the text again. Load, save and cancel each run inside RunGuarded.
 */
#include "UEditTextForm.h"

#include "Common/UTextFiles.h"
#include "Model/UMovedFilePath.h"
#include "UGuard.h"

#include <QAction>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStringDecoder>
#include <QVBoxLayout>

#include <filesystem>

TEditTextForm::TEditTextForm(QWidget* AParent)
    : QWidget(AParent, Qt::Window)
    , FFileNameLabel(new QLabel(QStringLiteral("File: "), this))
    , FTextMemo(new QPlainTextEdit(this))
    , FSaveAction(new QAction(QStringLiteral("Save and Close"), this))
    , FSaveButton(new QPushButton(QStringLiteral("Save and Close"), this))
    , FCancelButton(new QPushButton(QStringLiteral("Oops, don't save"), this))
{
    setObjectName(QStringLiteral("TEditTextForm"));
    setWindowTitle(QStringLiteral("Edit text"));
    setAttribute(Qt::WA_QuitOnClose, false); // closing only hides it
    resize(640, 480);

    FFileNameLabel->setObjectName(QStringLiteral("FileNameLabel"));
    FTextMemo->setObjectName(QStringLiteral("TextMemo"));
    FTextMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    FTextMemo->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    FSaveAction->setObjectName(QStringLiteral("SaveAction"));
    FSaveAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    FSaveAction->setShortcutContext(Qt::WindowShortcut);
    addAction(FSaveAction);
    FSaveButton->setObjectName(QStringLiteral("SaveButton"));
    FCancelButton->setObjectName(QStringLiteral("CancelButton"));

    connect(FSaveAction, &QAction::triggered, this, [this] { RunGuarded(this, [this] { SaveActionExecute(); }); });
    // The button triggers the action instead of saving itself, so a click and Ctrl+S take one
    // guarded path.
    connect(FSaveButton, &QPushButton::clicked, FSaveAction, &QAction::trigger);
    connect(FCancelButton, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { close(); }); });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(FSaveButton);
    buttons->addWidget(FCancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FFileNameLabel);
    layout->addWidget(FTextMemo, 1);
    layout->addLayout(buttons);
}

void TEditTextForm::SetFilePath(const std::string& AValue)
{
    if (AValue == FFilePath)
        return;
    FFilePath = AValue;
    FFileNameLabel->setText(QString::fromStdString(std::filesystem::path(FFilePath).filename().string()));
}

// Changes only the path and label. Text being edited stays in the memo, and a later save goes to
// the new folder.
void TEditTextForm::DirectoryMoved(const std::string& AOldDir, const std::string& ANewDir)
{
    SetFilePath(FilePathAfterDirectoryMoved(FFilePath, AOldDir, ANewDir));
}

void TEditTextForm::showEvent(QShowEvent* AEvent)
{
    QWidget::showEvent(AEvent);
    if (AEvent->spontaneous())
        return; // the window system showing it again (e.g. un-minimising) is no new show
    // Centres the window by its client area: on a 1920x1080 area at the origin, (959, 539) minus
    // (319, 239) puts a 640x480 window at (640, 300).
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    RunGuarded(this, [this] { LoadFile(); });
}

void TEditTextForm::LoadFile()
{
    const std::string bytes = LoadFileToString(FFilePath);
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8(QByteArray::fromStdString(bytes));
    // The decoder works only when its result is converted to QString, so the error flag is valid
    // from here on. A lone byte 0xE9 before a space is an error in UTF-8; Latin-1 reads it as
    // U+00E9.
    FFileIsLatin1 = utf8.hasError();
    if (FFileIsLatin1)
        text = QString::fromLatin1(bytes.data(), qsizetype(bytes.size()));
    // Pairs go first: replacing single CRs before them would turn one CRLF into two line breaks.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    FTextMemo->setPlainText(text);
}

void TEditTextForm::SaveActionExecute()
{
    const QString text = FTextMemo->toPlainText();
    bool latin1 = FFileIsLatin1;
    // One character above 0xFF, such as U+20AC, switches the whole file to UTF-8, since Latin-1
    // cannot hold it.
    for (QChar c : text)
        latin1 = latin1 && c.unicode() <= 0xFF;
    const QByteArray bytes = latin1 ? text.toLatin1() : text.toUtf8();
    SaveStringToFileAtomically(FFilePath, std::string_view(bytes.constData(), size_t(bytes.size())));
    // Reached only if the write did not throw, so a failed save keeps the window and its text.
    close();
}
