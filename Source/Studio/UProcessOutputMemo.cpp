#include "UProcessOutputMemo.h"

#include "Engine/UEngine.h"
#include "Model/UProcessOutputLines.h"
#include "UExternalTextEditorLauncher.h"
#include "UGuard.h"
#include "Common/UFileSystem.h"

#include <QAction>
#include <QCheckBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QScrollBar>
#include <QTextBlock>
#include <QToolButton>
#include <QVBoxLayout>

#include <filesystem>

namespace {

// Lines taken into the document at once at most; bounds the batch while nothing else runs.
constexpr size_t MAXIMUM_PENDING_LINES = 5000;

QColor ToQColor(TRgbColour AColour)
{
    return QColor(AColour.Red, AColour.Green, AColour.Blue);
}

} // namespace

TProcessOutputMemo::TProcessOutputMemo(QWidget* AParent)
    : QPlainTextEdit(AParent)
{
    setObjectName(QStringLiteral("ProcessOutputMemo"));
    setReadOnly(true);
    setUndoRedoEnabled(false);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setMaximumBlockCount(0); // every line stays until the log is cleared
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);

    QPalette colours = palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        colours.setColor(group, QPalette::Base, Qt::black);
        colours.setColor(group, QPalette::Text, QColor(0, 255, 255));
    }
    // The selection stays visible when the log loses the focus.
    colours.setColor(QPalette::Inactive, QPalette::Highlight, colours.color(QPalette::Active, QPalette::Highlight));
    colours.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     colours.color(QPalette::Active, QPalette::HighlightedText));
    setPalette(colours);

    for (TProcessOutputLineClass lineClass :
         {TProcessOutputLineClass::CommandEcho, TProcessOutputLineClass::Error, TProcessOutputLineClass::Success,
          TProcessOutputLineClass::Warning, TProcessOutputLineClass::Other})
        FClassFormats[size_t(lineClass)].setForeground(ToQColor(ProcessOutputLineColour(lineClass)));

    // The range changes after the lines arrive as well (the layout catches up): a view on the
    // newest line goes along, once the edit has placed its own view.
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, &TProcessOutputMemo::KeepFollowingNewestLine,
            Qt::QueuedConnection);
    // The user's scrolling decides whether the view follows; so does a caret put elsewhere.
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, [this] {
        FFollowsNewestLine = verticalScrollBar()->sliderPosition() >= verticalScrollBar()->maximum();
    });
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, [this] {
        if (!textCursor().atEnd())
            FFollowsNewestLine = false;
    });
}

void TProcessOutputMemo::AddProcessOutputLine(const std::string& AString, int32_t AIndentDepth)
{
    FPendingLines.push_back({QString::fromUtf8(IndentProcessOutputLine(AString, AIndentDepth)),
                             static_cast<uint8_t>(ClassifyProcessOutputLine(AString))});
    if (FPendingLines.size() >= MAXIMUM_PENDING_LINES) {
        FlushPendingLines();
    } else if (!FFlushPosted) {
        FFlushPosted = true;
        QMetaObject::invokeMethod(this, &TProcessOutputMemo::FlushPendingLines, Qt::QueuedConnection);
    }
}

void TProcessOutputMemo::FlushPendingLines()
{
    FFlushPosted = false;
    if (FPendingLines.empty())
        return;
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    // One edit for the whole batch: the layout and the scroll bars follow once, not per line.
    cursor.beginEditBlock();
    for (const TPendingLine& line : FPendingLines) {
        const QTextCharFormat& format = FClassFormats[line.Class];
        // Every line is one block; the first line goes into the empty first block.
        if (!document()->isEmpty() || document()->blockCount() > 1)
            cursor.insertBlock(QTextBlockFormat(), format);
        cursor.insertText(line.Text, format);
    }
    cursor.endEditBlock();
    FPendingLines.clear();
    // The caret follows the newest line, with nothing selected, and the view with it.
    setTextCursor(cursor);
    ScrollToNewestLine();
}

void TProcessOutputMemo::ScrollToNewestLine()
{
    // Making the caret visible is not enough: whether a partly shown last line counts as shown
    // depends on the font's line height, so the view is put at the very end of its range.
    FFollowsNewestLine = true;
    QScrollBar* bar = verticalScrollBar();
    bar->setValue(bar->maximum());
}

void TProcessOutputMemo::KeepFollowingNewestLine()
{
    if (FFollowsNewestLine)
        ScrollToNewestLine();
}

void TProcessOutputMemo::resizeEvent(QResizeEvent* AEvent)
{
    // Also reached when the viewport changes size (a horizontal scroll bar comes or goes).
    QPlainTextEdit::resizeEvent(AEvent);
    KeepFollowingNewestLine();
}

void TProcessOutputMemo::ClearLines()
{
    FPendingLines.clear();
    clear();
    FFollowsNewestLine = true;
}

void TProcessOutputMemo::OpenReferenceOfCaretLine()
{
    FlushPendingLines();
    const std::string line = textCursor().block().text().toStdString();
    std::string fileName;
    int32_t row = 0;
    if (!LooksLikeReferenceToTextFile(line, fileName, row))
        return;
    const std::string directory = FEngine ? FEngine->GetProjectDirectory() : std::string();
    // Compilers on this system may name a file by its absolute path.
    const std::string path =
        !fileName.empty() && fileName.front() == '/' ? fileName : ForceProjectDirectoryFormat(directory) + fileName;
    if (std::filesystem::is_regular_file(path)) {
        OpenFileInExternalTextEditor(directory, fileName, row,
                                     [this](const std::string& ALine, int32_t ADepth) { AddProcessOutputLine(ALine, ADepth); });
        return;
    }
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Error"),
                    QStringLiteral("File %1 not found.").arg(QString::fromStdString(path)), QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("FileNotFoundMessageBox"));
    box.exec();
}

void TProcessOutputMemo::mouseDoubleClickEvent(QMouseEvent* AEvent)
{
    RunGuarded(this, [&] {
        FlushPendingLines();
        QPlainTextEdit::mouseDoubleClickEvent(AEvent);
        OpenReferenceOfCaretLine();
    });
}

TProcessOutputPanel::TProcessOutputPanel(QWidget* AParent)
    : QWidget(AParent)
    , FMemo(new TProcessOutputMemo(this))
    , FClearAction(new QAction(QStringLiteral("Clear"), this))
    , FClearButton(new QToolButton(this))
    , FErrorsOnlyCheckBox(new QCheckBox(QStringLiteral("Err.only"), this))
{
    setObjectName(QStringLiteral("ProcessOutputPanel"));
    FClearAction->setObjectName(QStringLiteral("ClearProcessOutputMemoAction"));
    FClearAction->setProperty("category", QStringLiteral("OPTIONS"));
    connect(FClearAction, &QAction::triggered, this, [this] { RunGuarded(this, [this] { FMemo->ClearLines(); }); });

    FClearButton->setObjectName(QStringLiteral("ClearProcessOutputMemoButton"));
    FClearButton->setDefaultAction(FClearAction);
    FClearButton->setAutoRaise(false);

    // Kept for the layout's sake; it filters nothing.
    FErrorsOnlyCheckBox->setObjectName(QStringLiteral("ErrorsOnlyCheckBox"));
    FErrorsOnlyCheckBox->setStyleSheet(QStringLiteral("QCheckBox { color: silver; background: black; }"));
    FErrorsOnlyCheckBox->setVisible(false);

    auto* topEdge = new QHBoxLayout;
    topEdge->setContentsMargins(0, 0, 0, 0);
    topEdge->setSpacing(4);
    topEdge->addStretch(1);
    topEdge->addWidget(FErrorsOnlyCheckBox);
    topEdge->addWidget(FClearButton);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addLayout(topEdge);
    layout->addWidget(FMemo, 1);
}
