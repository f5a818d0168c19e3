/*
 * Edits the project's timing rows in a table and the text font and bitmap settings beside it, with
 * a repeatedly redrawn picture of the text bitmap. Settings are stored as soon as they change,
 * while the rows stay in the grid until SaveTexts composes them into the file. FollowProject sets
 * the path, showing the window loads the file, and each edit of the grid restarts a timer that
 * passes the rows to the recovery copy. FUpdatingGrid marks grid changes made by code and
 * FMassUpdating marks a refresh of the settings, so that their signals are not taken for the
 * user's.
 */
#include "UTimingsAndTextsEditorForm.h"

#include "UGuard.h"
#include "UStudioControls.h"

#include "Common/UExceptions.h"
#include "Common/UTextFiles.h"
#include "Engine/UEngine.h"
#include "Engine/UVariableNames.h"
#include "Model/UTimingsGridText.h"
#include "Runtime/TestingLibraryContract.h"
#include "Runtime/URunThread.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFontDialog>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdlib>

namespace {

QString ToQString(const std::string& AText)
{
    return QString::fromUtf8(AText.data(), static_cast<qsizetype>(AText.size()));
}

std::string ToStdString(const QString& AText)
{
    const QByteArray bytes = AText.toUtf8();
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

bool IsCheckBoxColumn(int AColumn)
{
    return AColumn == tgcData || AColumn == tgcKeepPrevText;
}

// The keypad's Enter is Key_Enter and carries the keypad modifier, so the test names the three
// modifiers it excludes instead of asking for none at all. Shift+Enter thus fails the test and
// reaches the text editor as a line break.
bool IsEnterKey(const QEvent* AEvent)
{
    if (AEvent->type() != QEvent::KeyPress)
        return false;
    const auto* key = static_cast<const QKeyEvent*>(AEvent);
    return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
           !(key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier));
}

// Cells are edited in place; the text column in a multi-line editor, so that a line break a
// loaded text holds survives editing. Enter ends editing and moves down (Shift+Enter
// breaks the line in the text column).
class TTimingsGridDelegate : public QStyledItemDelegate {
public:
    TTimingsGridDelegate(QObject* AParent, std::function<void()> AOnEnter)
        : QStyledItemDelegate(AParent), FOnEnter(std::move(AOnEnter))
    {
    }

    QWidget* createEditor(QWidget* AParent, const QStyleOptionViewItem& AOption,
                          const QModelIndex& AIndex) const override
    {
        if (AIndex.column() != tgcText)
            return QStyledItemDelegate::createEditor(AParent, AOption, AIndex);
        auto* editor = new QPlainTextEdit(AParent);
        editor->setObjectName(QStringLiteral("TextCellEditor"));
        // Tab moves on from the cell; by default a QPlainTextEdit would insert a tab character
        // into the text.
        editor->setTabChangesFocus(true);
        editor->setFrameShape(QFrame::NoFrame);
        return editor;
    }

    void setEditorData(QWidget* AEditor, const QModelIndex& AIndex) const override
    {
        if (auto* editor = qobject_cast<QPlainTextEdit*>(AEditor)) {
            editor->setPlainText(AIndex.data(Qt::EditRole).toString());
            editor->moveCursor(QTextCursor::End);
            return;
        }
        QStyledItemDelegate::setEditorData(AEditor, AIndex);
    }

    void setModelData(QWidget* AEditor, QAbstractItemModel* AModel, const QModelIndex& AIndex) const override
    {
        if (auto* editor = qobject_cast<QPlainTextEdit*>(AEditor)) {
            AModel->setData(AIndex, editor->toPlainText(), Qt::EditRole);
            return;
        }
        QStyledItemDelegate::setModelData(AEditor, AModel, AIndex);
    }

protected:
    // Takes Enter before the editor sees it, since Qt's own delegate leaves it to a multi-line
    // editor as a line break. The order matters: commitData has the view write the text into the
    // cell while the editor still exists, closeEditor ends editing, and then FOnEnter may move the
    // current cell. Returning true keeps the key from being handled twice.
    bool eventFilter(QObject* AObject, QEvent* AEvent) override
    {
        auto* editor = qobject_cast<QWidget*>(AObject);
        if (editor != nullptr && IsEnterKey(AEvent)) {
            emit commitData(editor);
            emit closeEditor(editor, QAbstractItemDelegate::NoHint);
            if (FOnEnter)
                FOnEnter();
            return true;
        }
        return QStyledItemDelegate::eventFilter(AObject, AEvent);
    }

private:
    std::function<void()> FOnEnter;
};

QGroupBox* NewGroupBox(const QString& ATitle, const char* AObjectName, QWidget* AParent)
{
    auto* group = new QGroupBox(ATitle, AParent);
    group->setObjectName(QString::fromLatin1(AObjectName));
    return group;
}

QPushButton* NewButton(const QString& ACaption, const char* AObjectName, QWidget* AParent)
{
    auto* button = new QPushButton(ACaption, AParent);
    button->setObjectName(QString::fromLatin1(AObjectName));
    return button;
}

// What the template's text renderer (FreeType, font found by fontconfig) does with each
// font number; GDI's CreateFont() names the same numbers.
const char* const FONT_NUMBERS_HINT =
    "How the template's Linux text renderer (FreeType, font found through fontconfig) uses the numbers:\n"
    "Size: pixels; negative: height of the characters, positive: height of the character cell.\n"
    "Weight: 100 (thin) to 900 (black), 0 means 400 (normal); from 600 on a font without a bold face is made bold.\n"
    "Italic, Underline, Strikeout: 0 off, any other number on; a font without an italic face is slanted.\n"
    "Extra spacing: pixels added after every character.\n"
    "Width: character width in pixels (FreeType's em width, not GDI's average character width); 0: natural.\n"
    "Escapement: angle of the text line, Orientation: angle of each character; tenths of a degree, "
    "counter-clockwise.\n"
    "Not honoured: GDI's character sets, output precision and pitch; the weight picks the nearest face the font has.";

} // namespace

// ---- Construction ----------------------------------------------------------------------------

TTimingsAndTextsEditorForm::TTimingsAndTextsEditorForm(QWidget* AParent)
    : TFormWithControlsRepresentingVariables(AParent, Qt::Window)
{
    setObjectName(QStringLiteral("TimingsAndTextsEditorForm"));
    setWindowTitle(QStringLiteral("Timings and texts"));
    // Yes is preselected, since declining makes characters outside Latin-1 come out wrong. The
    // result is true for Yes alone.
    FWideCharQuestion = [](QWidget* AParentWidget, const QString& AQuestion) {
        return QMessageBox::warning(AParentWidget, QStringLiteral("Timings and texts"), AQuestion,
                                    QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) == QMessageBox::Yes;
    };
    // No is preselected here, because Yes gives up lines of the file that were not read.
    FUnreadLinesQuestion = [](QWidget* AParentWidget, const QString& AQuestion) {
        return QMessageBox::warning(AParentWidget, QStringLiteral("Timings and texts"), AQuestion,
                                    QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
    };
    // Cancelling gives nullopt, which callers can tell from a chosen name. Of the font picked,
    // just the family is passed on; a size, weight or style chosen in the dialog has no effect,
    // since those are set in the spin edits.
    FFontChooser = [](QWidget* AParentWidget, const QString& ACurrentName) -> std::optional<QString> {
        bool ok = false;
        const QFont font = QFontDialog::getFont(&ok, QFont(ACurrentName), AParentWidget);
        if (!ok)
            return std::nullopt;
        return font.family();
    };
    CreateControls();
    resize(1100, 820);
}

// Fills two neighbouring cells of the grid layout, the label at AColumn and the edit at AColumn +
// 1, which is why the callers use columns 0, 2 and 4 and the rows above and below span 6. An empty
// AHint brings in the shared explanation of the font numbers.
QSpinBox* TTimingsAndTextsEditorForm::AddFontSpinEdit(QGridLayout* ALayout, int ARow, int AColumn,
                                                      const QString& ACaption, const char* AObjectName,
                                                      const QString& AHint)
{
    auto* label = new QLabel(ACaption);
    auto* spinEdit = new QSpinBox;
    spinEdit->setObjectName(QString::fromLatin1(AObjectName));
    spinEdit->setRange(0, 9999);
    spinEdit->setToolTip(AHint.isEmpty() ? QString::fromLatin1(FONT_NUMBERS_HINT) : AHint);
    spinEdit->setMinimumWidth(110);
    label->setBuddy(spinEdit);
    ALayout->addWidget(label, ARow, AColumn);
    ALayout->addWidget(spinEdit, ARow, AColumn + 1);
    // valueChanged also fires when code sets the value, so FontSpinEditChange has to tell a
    // refresh from the user by FMassUpdating.
    connect(spinEdit, &QSpinBox::valueChanged, this,
            [this, spinEdit](int) { RunGuarded(this, [&] { FontSpinEditChange(spinEdit); }); });
    return spinEdit;
}

QWidget* TTimingsAndTextsEditorForm::CreateConfigGroup()
{
    QGroupBox* config = NewGroupBox(QStringLiteral("Config parameters"), "ConfigParametersGroupBox", this);
    config->setToolTip(QStringLiteral("Configuration parameters are always immediately saved to the active configuration"));
    auto* configLayout = new QVBoxLayout(config);

    QGroupBox* size = NewGroupBox(QStringLiteral("Text bitmap/texture size"), "TextBitmapSizeGroupBox", config);
    auto* sizeLayout = new QHBoxLayout(size);
    FTextBitmapWidthEdit = new QLineEdit(size);
    FTextBitmapWidthEdit->setObjectName(QStringLiteral("TextBitmapWidthEdit"));
    FTextBitmapHeightEdit = new QLineEdit(size);
    FTextBitmapHeightEdit->setObjectName(QStringLiteral("TextBitmapHeightEdit"));
    auto* times = new QLabel(QStringLiteral("\u00D7"), size);
    times->setObjectName(QStringLiteral("TextBitmapSizeLabel"));
    sizeLayout->addWidget(FTextBitmapWidthEdit);
    sizeLayout->addWidget(times);
    sizeLayout->addWidget(FTextBitmapHeightEdit);
    auto* topRow = new QHBoxLayout;
    topRow->addWidget(size);
    configLayout->addLayout(topRow);
    // textEdited reports typing but not setText, so showing a stored size in these edits does not
    // write it back.
    for (QLineEdit* edit : {FTextBitmapWidthEdit, FTextBitmapHeightEdit})
        connect(edit, &QLineEdit::textEdited, this,
                [this, edit](const QString&) { RunGuarded(this, [&] { SizeEditChange(edit); }); });

    QGroupBox* options = NewGroupBox(QStringLiteral("Options"), "OptionsGroupBox", config);
    auto* optionsLayout = new QVBoxLayout(options);
    FAutoLocateCheckBox = new QCheckBox(QStringLiteral("Auto-locate to selected/clicked time"), options);
    FAutoLocateCheckBox->setObjectName(QStringLiteral("AutoLocateCheckBox"));
    FWideCharCheckBox = new QCheckBox(QStringLiteral("Texts are widechar (\"unicode\"), use DrawTextW()"), options);
    FWideCharCheckBox->setObjectName(QStringLiteral("WideCharCheckBox"));
    FWideCharCheckBox->setToolTip(QStringLiteral(
        "On: texts written as numbers are UTF-16 and show every character.\n"
        "Off: each number is one byte (Latin-1), as in a narrow string; other characters come out wrong."));
    optionsLayout->addWidget(FAutoLocateCheckBox);
    optionsLayout->addWidget(FWideCharCheckBox);
    topRow->addWidget(options, 1);
    connect(FWideCharCheckBox, &QCheckBox::toggled, this,
            [this](bool) { RunGuarded(this, [&] { WideCharCheckBoxChange(); }); });
    connect(FAutoLocateCheckBox, &QCheckBox::toggled, this,
            [this](bool) { RunGuarded(this, [&] { AutoLocateCheckBoxChange(); }); });

    QGroupBox* font = NewGroupBox(QStringLiteral("Font"), "FontGroupBox", config);
    auto* fontLayout = new QGridLayout(font);
    auto* nameRow = new QHBoxLayout;
    FFontNameEdit = new QLineEdit(QStringLiteral("Arial"), font);
    FFontNameEdit->setObjectName(QStringLiteral("FontNameEdit"));
    FFontNameEdit->setToolTip(QStringLiteral("Font family, found through fontconfig (the nearest installed font "
                                             "when this one is missing); saved when you press Enter or leave the field"));
    FFontDialogButton = NewButton(QStringLiteral("..."), "FontDialogButton", font);
    FFontDialogButton->setMaximumWidth(32);
    nameRow->addWidget(FFontNameEdit);
    nameRow->addWidget(FFontDialogButton);
    fontLayout->addLayout(nameRow, 0, 0, 1, 6);
    // Fires on Enter and again when the field loses focus; FontNameEditDone uses the modified flag
    // to save once.
    connect(FFontNameEdit, &QLineEdit::editingFinished, this,
            [this] { RunGuarded(this, [&] { FontNameEditDone(); }); });
    connect(FFontDialogButton, &QPushButton::clicked, this,
            [this] { RunGuarded(this, [&] { FontDialogButtonClick(); }); });

    FFontSizeSpinEdit = AddFontSpinEdit(fontLayout, 1, 0, QStringLiteral("Size:"), "FontSizeSpinEdit");
    FWeightSpinEdit = AddFontSpinEdit(fontLayout, 1, 2, QStringLiteral("Weight"), "WeightSpinEdit");
    FWidthSpinEdit = AddFontSpinEdit(fontLayout, 1, 4, QStringLiteral("Width"), "WidthSpinEdit");
    FItalicSpinEdit = AddFontSpinEdit(fontLayout, 2, 0, QStringLiteral("Italic"), "ItalicSpinEdit");
    FUnderlineSpinEdit = AddFontSpinEdit(fontLayout, 2, 2, QStringLiteral("Underline"), "UnderlineSpinEdit");
    FStrikeoutSpinEdit = AddFontSpinEdit(fontLayout, 2, 4, QStringLiteral("Strikeout"), "StrikeoutSpinEdit");
    FExtraSpacingSpinEdit = AddFontSpinEdit(fontLayout, 3, 0, QStringLiteral("Extra spacing"), "ExtraSpacingSpinEdit",
                                            QStringLiteral("Extra character spacing (SetTextCharacterExtra): "
                                                           "pixels added after every character"));
    FOrientationSpinEdit = AddFontSpinEdit(fontLayout, 3, 2, QStringLiteral("Orientation"), "OrientationSpinEdit");
    FEscapementSpinEdit = AddFontSpinEdit(fontLayout, 3, 4, QStringLiteral("Escapement"), "EscapementSpinEdit");

    auto* numbersLabel = new QLabel(
        QStringLiteral("Drawn with FreeType, fonts found through fontconfig: Size and Width in pixels, Weight "
                       "100-900, Italic/Underline/Strikeout 0 or 1, Escapement and Orientation in tenths of a "
                       "degree. Hover over a number for details."),
        font);
    numbersLabel->setObjectName(QStringLiteral("FontParametersLabel"));
    numbersLabel->setWordWrap(true);
    numbersLabel->setToolTip(QString::fromLatin1(FONT_NUMBERS_HINT));
    fontLayout->addWidget(numbersLabel, 4, 0, 1, 6);
    configLayout->addWidget(font);
    return config;
}

QWidget* TTimingsAndTextsEditorForm::CreateTimingsGroup()
{
    QGroupBox* timings =
        NewGroupBox(QStringLiteral("Timings and texts (timings_and_texts.inc)"), "TimingsAndTextsGroupBox", this);
    timings->setToolTip(
        QStringLiteral("Changes to the timings_and_texts.inc contents are not automatically saved, so press Ctrl-S."));
    auto* layout = new QVBoxLayout(timings);

    auto* topRow = new QHBoxLayout;
    FInsertRowButton = NewButton(QStringLiteral("Insert/duplicate row"), "InsertRowButton", timings);
    FDeleteRowButton = NewButton(QStringLiteral("Delete row"), "DeleteRowButton", timings);
    auto* help = new QLabel(
        QStringLiteral("With the \"Use texts\" option of the shader/visuals options off, no text bitmaps are drawn,\n"
                       "but the texts still serve as comments and as markers on the timeline.\n"
                       "Click a row to jump to its time position (with auto-locate on)."),
        timings);
    help->setObjectName(QStringLiteral("TimingsHelpLabel"));
    topRow->addWidget(FInsertRowButton);
    topRow->addWidget(FDeleteRowButton);
    topRow->addSpacing(12);
    topRow->addWidget(help, 1);
    layout->addLayout(topRow);
    connect(FInsertRowButton, &QPushButton::clicked, this, [this] { RunGuarded(this, [&] { InsertRowButtonClick(); }); });
    connect(FDeleteRowButton, &QPushButton::clicked, this, [this] { RunGuarded(this, [&] { DeleteRowButtonClick(); }); });

    FTimingsGrid = new QTableWidget(0, TIMINGS_GRID_COLUMN_COUNT, timings);
    FTimingsGrid->setObjectName(QStringLiteral("TimingsGrid"));
    const QString titles[TIMINGS_GRID_COLUMN_COUNT] = {
        QStringLiteral("Data"),    QStringLiteral("Time"),           QStringLiteral("ALIAS MACRO"),
        QStringLiteral("Comment"), QStringLiteral("Cust val"),       QStringLiteral("Keep\nPrev\nText"),
        QStringLiteral("Text")};
    const int widths[TIMINGS_GRID_COLUMN_COUNT] = {42, 70, 96, 150, 60, 44, 360};
    for (int column = 0; column < TIMINGS_GRID_COLUMN_COUNT; ++column) {
        auto* title = new QTableWidgetItem(titles[column]);
        if (column == tgcAlias || column == tgcKeepPrevText) {
            QFont small = FTimingsGrid->font();
            small.setPointSizeF(small.pointSizeF() * 0.8);
            if (column == tgcAlias)
                small.setStretch(QFont::Condensed);
            title->setFont(small);
        }
        FTimingsGrid->setHorizontalHeaderItem(column, title);
        FTimingsGrid->setColumnWidth(column, widths[column]);
    }
    FTimingsGrid->horizontalHeader()->setMaximumSectionSize(400);
    FTimingsGrid->horizontalHeader()->setStretchLastSection(true);
    FTimingsGrid->verticalHeader()->setVisible(false);
    FTimingsGrid->verticalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    FTimingsGrid->setWordWrap(true);
    FTimingsGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    FTimingsGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    // Editing starts as soon as a cell becomes current or is clicked, so Enter, which moves the
    // current cell, opens an editor in the row below.
    FTimingsGrid->setEditTriggers(QAbstractItemView::AllEditTriggers);
    FTimingsGrid->setTabKeyNavigation(true);
    // setItemDelegate does not take ownership; the grid deletes the delegate as its parent. Enter
    // inside an editor comes here through the callback, Enter on the grid itself through the event
    // filter installed next.
    FTimingsGrid->setItemDelegate(new TTimingsGridDelegate(FTimingsGrid, [this] { GridEnterPressed(); }));
    FTimingsGrid->installEventFilter(this);
    layout->addWidget(FTimingsGrid, 1);
    connect(FTimingsGrid, &QTableWidget::currentCellChanged, this,
            [this](int ARow, int, int, int) { RunGuarded(this, [&] { GridCurrentCellChanged(ARow); }); });
    // A click on the row that is already current changes no current cell, so it needs its own
    // signal. When a click fires both, the second call is decided with the row the first one may
    // have remembered.
    connect(FTimingsGrid, &QTableWidget::cellClicked, this,
            [this](int ARow, int) { RunGuarded(this, [&] { GridCurrentCellChanged(ARow); }); });
    // Reached for the user's edits, check boxes included. Changes made by code under FUpdatingGrid
    // stop at the first test; otherwise filling the grid would ask for a sort and a recovery copy
    // with each cell.
    connect(FTimingsGrid, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* AItem) {
        if (FUpdatingGrid)
            return;
        FTimingsGrid->resizeRowToContents(AItem->row());
        GridEdited();
        ScheduleSort();
    });
    connect(FTimingsGrid->horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int, int, int) { FTimingsGrid->resizeRowsToContents(); });

    auto* bottomRow = new QHBoxLayout;
    auto* saveButton = NewButton(QStringLiteral("Save (Ctrl-S)"), "SaveButton", timings);
    auto* saveAndCloseButton = NewButton(QStringLiteral("Save and close"), "SaveAndCloseButton", timings);
    auto* loadButton = NewButton(QStringLiteral("Load/Revert to saved"), "LoadButton", timings);
    auto* closeButton = NewButton(QStringLiteral("Close without saving"), "CloseWithoutSavingButton", timings);
    for (QPushButton* button : {saveButton, saveAndCloseButton, loadButton, closeButton})
        bottomRow->addWidget(button);
    bottomRow->addStretch(1);
    layout->addLayout(bottomRow);

    FSaveAction = new QAction(QStringLiteral("Save (Ctrl-S)"), this);
    FSaveAction->setObjectName(QStringLiteral("SaveAction"));
    FSaveAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    FSaveAction->setShortcutContext(Qt::WindowShortcut);
    addAction(FSaveAction);
    connect(FSaveAction, &QAction::triggered, this, [this] { RunGuarded(this, [&] { SaveActionExecute(); }); });
    connect(saveButton, &QPushButton::clicked, FSaveAction, &QAction::trigger);
    connect(saveAndCloseButton, &QPushButton::clicked, this,
            [this] { RunGuarded(this, [&] { SaveAndCloseButtonClick(); }); });
    connect(loadButton, &QPushButton::clicked, this, [this] { RunGuarded(this, [&] { LoadButtonClick(); }); });
    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);
    return timings;
}

void TTimingsAndTextsEditorForm::CreateControls()
{
    auto* layout = new QGridLayout(this);
    layout->addWidget(CreateConfigGroup(), 0, 0);

    FPreviewPanel = new QFrame(this);
    FPreviewPanel->setObjectName(QStringLiteral("PreviewPanel"));
    FPreviewPanel->setFrameShape(QFrame::StyledPanel);
    FPreviewPanel->setMinimumSize(320, 120);
    FPreviewPanel->setAutoFillBackground(true);
    QPalette dark = FPreviewPanel->palette();
    dark.setColor(QPalette::Window, QColor(32, 32, 32));
    FPreviewPanel->setPalette(dark);
    FPreviewPanel->installEventFilter(this);
    FPreviewPaintBox = new TPaintBox(FPreviewPanel);
    FPreviewPaintBox->setObjectName(QStringLiteral("PreviewPaintBox"));
    // The panel has no layout, so the paint box is placed by hand: first over the whole panel,
    // later where FitPreview puts it.
    FPreviewPaintBox->setGeometry(FPreviewPanel->contentsRect());
    FPreviewPaintBox->OnPaint = [this](QPainter& APainter) {
        if (!RunGuarded(this, [&] { UpdatePreview(APainter); }))
            FPreviewTimer->stop(); // one message, not one every 100 ms
    };
    layout->addWidget(FPreviewPanel, 0, 1);

    layout->addWidget(CreateTimingsGroup(), 1, 0, 1, 2);
    auto* saveHint = new QLabel(QStringLiteral("Save (Ctrl-S) to rebuild and see the changes."), this);
    saveHint->setObjectName(QStringLiteral("SaveHintLabel"));
    layout->addWidget(saveHint, 2, 0, 1, 2);
    layout->setColumnStretch(1, 1);
    layout->setRowStretch(1, 1);

    FPreviewTimer = new QTimer(this);
    FPreviewTimer->setObjectName(QStringLiteral("PreviewTimer"));
    FPreviewTimer->setInterval(100);
    // The timer just asks for a repaint; the drawing happens in OnPaint. showEvent starts it and
    // hideEvent stops it, so a hidden window draws nothing.
    connect(FPreviewTimer, &QTimer::timeout, FPreviewPaintBox, qOverload<>(&QWidget::update));

    FRecoveryCopyTimer = new QTimer(this);
    FRecoveryCopyTimer->setObjectName(QStringLiteral("RecoveryCopyTimer"));
    // Single shot and restarted by each edit: the copy is due once the edits have paused for the
    // delay, not after each changed cell.
    FRecoveryCopyTimer->setSingleShot(true);
    FRecoveryCopyTimer->setInterval(RECOVERY_COPY_DELAY_MS);
    connect(FRecoveryCopyTimer, &QTimer::timeout, this,
            [this] { RunGuarded(this, [&] { RecoveryCopyTimerTimer(); }); });
    UpdateDeleteRowEnabled();
}

QWidget* TTimingsAndTextsEditorForm::GetPreviewPaintBox() const
{
    return FPreviewPaintBox;
}

// ---- Window events ---------------------------------------------------------------------------

void TTimingsAndTextsEditorForm::showEvent(QShowEvent* AEvent)
{
    TFormWithControlsRepresentingVariables::showEvent(AEvent);
    RunGuarded(this, [&] {
        LoadTexts();
        RefreshAllAttributes(this);
    });
    // The bitmap may have changed its size while the window was hidden, so the next paint fits the
    // box again.
    FPreviewPaintBoxResizePending = true;
    FPreviewTimer->start();
}

void TTimingsAndTextsEditorForm::closeEvent(QCloseEvent* AEvent)
{
    TFormWithControlsRepresentingVariables::closeEvent(AEvent);
    // An event no longer accepted after the base class has seen it means the window stays open,
    // and the recovery copy must stay too. On an accepted close the timer is stopped first, or it
    // could write a new copy after Discard.
    if (AEvent->isAccepted()) {
        FRecoveryCopyTimer->stop();
        RunGuarded(this, [&] { FRecovery.Discard(); });
    }
}

void TTimingsAndTextsEditorForm::hideEvent(QHideEvent* AEvent)
{
    FPreviewTimer->stop();
    TFormWithControlsRepresentingVariables::hideEvent(AEvent);
}

bool TTimingsAndTextsEditorForm::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    if (AWatched == FPreviewPanel && AEvent->type() == QEvent::Resize) {
        // The box covers the panel until FitPreview succeeds; without a fitting bitmap it keeps
        // this size and the pending flag makes later paints try again.
        FPreviewPaintBox->setGeometry(FPreviewPanel->contentsRect());
        FPreviewPaintBoxResizePending = true;
        RunGuarded(this, [&] { FitPreview(); });
    } else if (AWatched == FTimingsGrid && IsEnterKey(AEvent)) {
        // Enter outside an editor (an editor gets its keys itself).
        GridEnterPressed();
        return true;
    }
    return TFormWithControlsRepresentingVariables::eventFilter(AWatched, AEvent);
}

// ---- The grid --------------------------------------------------------------------------------

void TTimingsAndTextsEditorForm::SetGridRow(int ARow, const TTimingsGridRow& ACells)
{
    // The old value is put back instead of false: SetGridRows calls this once per row with the
    // flag already set, and clearing it after the first row would let the signals of the rest
    // through.
    const bool updating = FUpdatingGrid;
    FUpdatingGrid = true;
    for (int column = 0; column < TIMINGS_GRID_COLUMN_COUNT; ++column) {
        auto* item = new QTableWidgetItem;
        if (IsCheckBoxColumn(column)) {
            item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            // Anything but "0" counts as checked, an empty cell too; GetGridRow reads it back as
            // "1".
            item->setCheckState(ACells.Cells[column] != "0" ? Qt::Checked : Qt::Unchecked);
        } else {
            item->setText(ToQString(ACells.Cells[column]));
            if (column == tgcText)
                item->setTextAlignment(Qt::AlignLeft | Qt::AlignTop);
        }
        FTimingsGrid->setItem(ARow, column, item);
    }
    FUpdatingGrid = updating;
}

// The counterpart of SetGridRow. Cells that have no item yet are read too: as "1" in a check box
// column, matching the rule that only "0" is unchecked, and as empty text elsewhere.
TTimingsGridRow TTimingsAndTextsEditorForm::GetGridRow(int ARow) const
{
    TTimingsGridRow row;
    for (int column = 0; column < TIMINGS_GRID_COLUMN_COUNT; ++column) {
        const QTableWidgetItem* item = FTimingsGrid->item(ARow, column);
        if (IsCheckBoxColumn(column))
            row.Cells[column] = item != nullptr && item->checkState() == Qt::Unchecked ? "0" : "1";
        else
            row.Cells[column] = item != nullptr ? ToStdString(item->text()) : std::string();
    }
    return row;
}

std::vector<TTimingsGridRow> TTimingsAndTextsEditorForm::GetGridRows() const
{
    std::vector<TTimingsGridRow> rows;
    for (int row = 0; row < FTimingsGrid->rowCount(); ++row)
        rows.push_back(GetGridRow(row));
    return rows;
}

void TTimingsAndTextsEditorForm::SetGridRows(const std::vector<TTimingsGridRow>& ARows)
{
    const bool updating = FUpdatingGrid;
    FUpdatingGrid = true;
    // Going through zero rows drops the old items, the selection and an open editor, so that
    // nothing of the former contents remains.
    FTimingsGrid->setRowCount(0);
    FTimingsGrid->setRowCount(static_cast<int>(ARows.size()));
    for (size_t row = 0; row < ARows.size(); ++row)
        SetGridRow(static_cast<int>(row), ARows[row]);
    FTimingsGrid->resizeRowsToContents();
    FUpdatingGrid = updating;
    // Row numbers of the old grid mean nothing now; -1 stands for no row located yet.
    FLastAutoLocatedRow = -1;
    UpdateDeleteRowEnabled();
}

void TTimingsAndTextsEditorForm::UpdateDeleteRowEnabled()
{
    FDeleteRowButton->setEnabled(FTimingsGrid->rowCount() > 1);
}

// Several changes before control returns to the event loop lead to one sort. The flag is cleared
// before SortRows runs, so that a later change can schedule the next one even if this sort fails.
void TTimingsAndTextsEditorForm::ScheduleSort()
{
    if (FSortScheduled)
        return;
    FSortScheduled = true;
    // After the edit has ended: the view still works on the edited cell right now.
    QTimer::singleShot(0, this, [this] {
        FSortScheduled = false;
        RunGuarded(this, [&] { SortRows(); });
    });
}

// The time column's cells compare as times, so that the table's own stable sort (which keeps
// an open editor on its row) orders the rows as SortedRowOrder does.
namespace {
class TTimeCellOrder : public QTableWidgetItem {
public:
    using QTableWidgetItem::QTableWidgetItem;
    bool operator<(const QTableWidgetItem& AOther) const override
    {
        // The base class would compare texts, putting "10" before "9"; both sides are converted
        // for each comparison.
        return GridTimeOrMinusOne(ToStdString(text())) < GridTimeOrMinusOne(ToStdString(AOther.text()));
    }
};
} // namespace

// order[place] is the old number of the row that belongs at place. Times 5, 1, 3 give order 1, 2,
// 0; a last located row 0 is found at place 2 and becomes 2. An order of 0, 1, 2 means nothing has
// to move, and the grid is left alone.
void TTimingsAndTextsEditorForm::SortRows()
{
    std::vector<std::string> times;
    for (const TTimingsGridRow& row : GetGridRows())
        times.push_back(row.Cells[tgcTime]);
    const std::vector<int> order = SortedRowOrder(times);
    bool sorted = true;
    for (size_t place = 0; place < order.size(); ++place)
        sorted = sorted && order[place] == static_cast<int>(place);
    if (sorted)
        return;
    // The row located last keeps being the one located last.
    for (size_t place = 0; place < order.size() && FLastAutoLocatedRow >= 0; ++place)
        if (order[place] == FLastAutoLocatedRow) {
            FLastAutoLocatedRow = static_cast<int>(place);
            break;
        }
    const bool updating = FUpdatingGrid;
    FUpdatingGrid = true;
    // sortItems compares through the items' own operator, so each time cell gets an item that
    // compares times; SetGridRow puts in plain ones. takeItem hands over ownership, hence the
    // delete after the text is copied. A missing item becomes an empty time.
    for (int row = 0; row < FTimingsGrid->rowCount(); ++row) {
        QTableWidgetItem* item = FTimingsGrid->takeItem(row, tgcTime);
        auto* timeItem = new TTimeCellOrder(item != nullptr ? item->text() : QString());
        delete item;
        FTimingsGrid->setItem(row, tgcTime, timeItem);
    }
    FTimingsGrid->sortItems(tgcTime, Qt::AscendingOrder);
    FUpdatingGrid = updating;
}

void TTimingsAndTextsEditorForm::GridEnterPressed()
{
    // On the last row the current cell stays where it is. In an empty grid currentRow is -1 and
    // the test 0 < 0 fails.
    const int row = FTimingsGrid->currentRow();
    if (row + 1 < FTimingsGrid->rowCount())
        FTimingsGrid->setCurrentCell(row + 1, FTimingsGrid->currentColumn());
}

void TTimingsAndTextsEditorForm::GridCurrentCellChanged(int ARow)
{
    // -1 arrives when no cell is current any more. Under FUpdatingGrid the current cell moves
    // because rows are inserted, removed or reselected, which must not move playback.
    if (ARow < 0 || FUpdatingGrid)
        return;
    const QTableWidgetItem* timeItem = FTimingsGrid->item(ARow, tgcTime);
    const TAutoLocateDecision decision =
        DecideAutoLocate(FAutoLocateCheckBox->isChecked(), ARow, FLastAutoLocatedRow,
                         timeItem != nullptr ? ToStdString(timeItem->text()) : std::string());
    // Without a preview there is no playback to move (and loading the audio library for
    // nothing would only fail while it is not built).
    if (decision.MovePlayback && FEngine != nullptr && FEngine->GetRunThreadIsRunning())
        FEngine->SetAudioPosition(FEngine->ConvertMusicalTimeToAudioPosition(decision.Time));
    // Does not depend on a running preview: the row can count as located although playback did not
    // move.
    if (decision.RememberRow)
        FLastAutoLocatedRow = ARow;
}

// Puts a copy of the current row above it, or a default row with its data box checked into an
// empty grid. A copy has the same time as its neighbour, so no sort is needed. FUpdatingGrid keeps
// the signals of the insertion quiet, hence the explicit resize, button update and GridEdited.
void TTimingsAndTextsEditorForm::InsertRowButtonClick()
{
    int row = FTimingsGrid->currentRow();
    if (row < 0)
        row = 0;
    TTimingsGridRow cells;
    if (row < FTimingsGrid->rowCount()) {
        cells = GetGridRow(row);
    } else {
        cells = CellsFromTimingRow(TTimingsAndTextsRowRec {});
        cells.Cells[tgcData] = "1";
    }
    const int column = std::max(FTimingsGrid->currentColumn(), 0);
    FUpdatingGrid = true;
    FTimingsGrid->insertRow(row);
    SetGridRow(row, cells);
    FTimingsGrid->resizeRowToContents(row);
    // Rows from the insertion point on move down by one: with row 3 located, inserting at 3 makes
    // it 4, inserting at 5 leaves it 3.
    if (FLastAutoLocatedRow >= row)
        ++FLastAutoLocatedRow;
    FTimingsGrid->setCurrentCell(row, column);
    FUpdatingGrid = false;
    UpdateDeleteRowEnabled();
    GridEdited();
}

void TTimingsAndTextsEditorForm::DeleteRowButtonClick()
{
    const int row = FTimingsGrid->currentRow();
    // Keeps at least one row, the same rule by which UpdateDeleteRowEnabled greys the button out,
    // and needs a current row.
    if (FTimingsGrid->rowCount() < 2 || row < 0)
        return;
    FUpdatingGrid = true;
    FTimingsGrid->removeRow(row);
    FUpdatingGrid = false;
    // With row 5 located, deleting 5 forgets it, deleting 2 makes it 4 and deleting 7 changes
    // nothing.
    if (FLastAutoLocatedRow == row)
        FLastAutoLocatedRow = -1;
    else if (FLastAutoLocatedRow > row)
        --FLastAutoLocatedRow;
    UpdateDeleteRowEnabled();
    GridEdited();
}

void TTimingsAndTextsEditorForm::GridEdited()
{
    FRecoveryCopyTimer->start();
}

std::string TTimingsAndTextsEditorForm::GridText() const
{
    return ComposeTimingsGridText(GetGridRows());
}

void TTimingsAndTextsEditorForm::RecoveryCopyTimerTimer()
{
    FRecovery.TextChanged(GridText());
}

void TTimingsAndTextsEditorForm::RestoreRecoveredRows(const std::vector<TTimingsGridRow>& ARows)
{
    SetGridRows(ARows);
    // The recovered rows are handed to the tracker right below, without the delay; a timer still
    // running from earlier edits would just repeat that.
    FRecoveryCopyTimer->stop();
    // The file could not be loaded into the grid (it does not parse): any grid is a change.
    if (FRecovery.FilePath() != FFilePath)
        FRecovery.FileShown(FFilePath, std::nullopt, std::string());
    FRecovery.TextChanged(GridText());
}

// ---- Loading and saving ----------------------------------------------------------------------

void TTimingsAndTextsEditorForm::LoadTexts()
{
    // Read and parsed in full before the grid is touched.
    const std::string fileText = LoadFileToString(FFilePath);
    const TTimingsGridReading reading = ReadReadableTimingsGridRows(fileText);
    // Kept for SaveTexts, which asks before it replaces lines that were not understood.
    FUnreadLines = reading.Problems;
    // Three cases: without problems the rows are shown, even when there are none; with problems
    // and some rows, those rows are shown; with problems and no row, the grid and the recovery
    // state stay as they are.
    if (reading.Problems.empty() || !reading.Rows.empty()) {
        SetGridRows(reading.Rows);
        FRecoveryCopyTimer->stop();
        // After SetGridRows, because GridText reads the grid: the tracker gets the file's text and
        // the form in which the grid shows it.
        FRecovery.FileShown(FFilePath, fileText, GridText());
    }
    if (reading.Problems.empty())
        return;
    std::string message = "Cannot read every line of " + FFilePath + ":";
    for (const std::string& problem : reading.Problems)
        message += "\n" + problem;
    message += reading.Rows.empty() ? "\nNo row could be read; the grid was not changed."
                                    : "\nThe grid shows the " + std::to_string(reading.Rows.size()) +
                                          " rows that could be read.";
    message += "\nSaving asks first, since it would replace the lines that could not be read.";
    // Thrown last, after the readable rows are in the grid, so the caller reports the problem
    // while the rows can already be used. Code that follows a LoadTexts call is skipped in that
    // case.
    throw Exception(message);
}

void TTimingsAndTextsEditorForm::FollowProject(bool AKeepGrid)
{
    if (FEngine == nullptr || FEngine->GetProjectDirectory().empty())
        return;
    // Joined without a separator, so the project directory has to end with one.
    FFilePath = FEngine->GetProjectDirectory() + TIMINGS_AND_TEXTS_FILE_NAME;
    if (!isVisible())
        return; // showing the window loads the file
    if (AKeepGrid) {
        FRecovery.FileMoved(FFilePath, GridText());
        GridEdited(); // reports a copy that could not follow
    } else {
        LoadTexts();
    }
    RefreshAllAttributes(this);
}

// Returns false when the user declines to lose unread lines; other failures throw. The file is not
// written before the questions are answered, and FUnreadLines and the recovery state change after
// the write has succeeded, so a failed write leaves them as they were.
bool TTimingsAndTextsEditorForm::SaveTexts()
{
    if (FEngine == nullptr)
        throw Exception("Cannot SaveTexts without engine");
    // What is being typed belongs to the save.
    if (QWidget* editor = FTimingsGrid->indexWidget(FTimingsGrid->currentIndex()))
        FTimingsGrid->itemDelegate()->setModelData(editor, FTimingsGrid->model(), FTimingsGrid->currentIndex());
    // Read again at each save, so the rows are composed with what the file holds now, not with the
    // text read at loading.
    const std::string fileText = LoadFileToString(FFilePath);
    const std::vector<TTimingsGridRow> rows = GetGridRows();
    bool needsWideChars = false;
    std::string saved = ComposeSavedTimingsFile(fileText, rows, FWideCharCheckBox->isChecked(),
                                                FEngine->GetTimeDivider(), needsWideChars);
    // Answering Yes checks the box, whose toggled signal saves the setting, and the text is
    // composed a second time because the first was made with the box's old state. Answering No
    // keeps that first text.
    if (needsWideChars &&
        FWideCharQuestion(this, QStringLiteral("Non-ASCII characters detected. Would you like to turn on the "
                                               "widechar option?"))) {
        FWideCharCheckBox->setChecked(true);
        saved = ComposeSavedTimingsFile(fileText, rows, true, FEngine->GetTimeDivider(), needsWideChars);
    }
    if (!FUnreadLines.empty()) {
        std::string question = "When it was opened, these lines of " + FFilePath + " could not be read:";
        for (const std::string& problem : FUnreadLines)
            question += "\n" + problem;
        question += "\nSaving replaces them with the rows shown, and what they held is lost. Save anyway?";
        if (!FUnreadLinesQuestion(this, ToQString(question)))
            return false;
    }
    SaveStringToFileAtomically(FFilePath, saved);
    FUnreadLines.clear();
    FRecoveryCopyTimer->stop();
    FRecovery.FileShown(FFilePath, saved, ComposeTimingsGridText(rows));
    SetAutoRebuildNeeded(true);
    return true;
}

void TTimingsAndTextsEditorForm::SaveActionExecute()
{
    // The reload replaces all items and with them the current cell, so its position is kept
    // beforehand and set again if the row still exists. FUpdatingGrid stops this from counting as
    // a choice of row that moves playback.
    const int row = FTimingsGrid->currentRow();
    const int column = FTimingsGrid->currentColumn();
    if (!SaveTexts())
        return;
    LoadTexts();
    if (row >= 0 && row < FTimingsGrid->rowCount()) {
        FUpdatingGrid = true;
        FTimingsGrid->setCurrentCell(row, column);
        FUpdatingGrid = false;
    }
}

void TTimingsAndTextsEditorForm::SaveAndCloseButtonClick()
{
    if (SaveTexts())
        close();
}

void TTimingsAndTextsEditorForm::LoadButtonClick()
{
    LoadTexts();
    RefreshAllAttributes(this);
}

// ---- Preview ---------------------------------------------------------------------------------

void TTimingsAndTextsEditorForm::FitPreview()
{
    if (FEngine == nullptr)
        return;
    const auto* info = static_cast<const TTestingLibraryBitmapInfo*>(FEngine->GetTextsBitmapInfo());
    const int width = info != nullptr ? info->bmiHeader.biWidth : 0;
    // A bitmap header may hold a negative height, which marks rows stored from top to bottom; the
    // size is its absolute value.
    const int height = info != nullptr ? std::abs(info->bmiHeader.biHeight) : 0;
    const QRect panel = FPreviewPanel->contentsRect();
    const TPreviewFit fit = FitTextBitmapToPanel(width, height, panel.width(), panel.height());
    // Without a fit the box stays where it is. The pending flag is set, so UpdatePreview tries
    // again at the next paint.
    if (!fit.Fitted) {
        FPreviewPaintBoxResizePending = true;
        return;
    }
    FPreviewPaintBox->setGeometry(panel.left() + fit.Left, panel.top() + fit.Top, fit.Width, fit.Height);
    FPreviewPaintBoxResizePending = false;
}

void TTimingsAndTextsEditorForm::UpdatePreview(QPainter& APainter)
{
    // Painted first, so the box is black whenever one of the returns below leaves without a
    // picture.
    APainter.fillRect(FPreviewPaintBox->rect(), Qt::black);
    if (FEngine == nullptr)
        return;
    if (FPreviewPaintBoxResizePending)
        FitPreview();
    TCoreImage image;
    image.Width = FPreviewPaintBox->width();
    image.Height = FPreviewPaintBox->height();
    // The buffer must hold one element per pixel, 320 * 120 = 38400 for a box of that size; with
    // fewer the QImage below would read past its end.
    if (image.Width <= 0 || image.Height <= 0 || !FEngine->DrawTextsBitmapToPaintBox(image) ||
        image.Pixels.size() != static_cast<size_t>(image.Width) * static_cast<size_t>(image.Height))
        return;
    // QImage does not copy the pixels, so image has to live until drawImage is done. Each pixel
    // takes 4 bytes, giving 320 * 4 = 1280 bytes per line at width 320.
    const QImage picture(reinterpret_cast<const uchar*>(image.Pixels.data()), image.Width, image.Height,
                         image.Width * 4, QImage::Format_RGB32);
    APainter.drawImage(0, 0, picture);
}

// ---- Bound controls --------------------------------------------------------------------------

std::string TTimingsAndTextsEditorForm::GetConfigVariableNameForControl(QWidget* AControl)
{
    // Controls are matched by address. The null test keeps a control not yet created from matching
    // a null AControl; a control missing from the table gives an empty name. The auto-locate box
    // is absent since it belongs to the project's settings.
    const std::pair<QWidget*, const char*> bindings[] = {
        {FTextBitmapWidthEdit, CV_TEXT_BITMAP_RESOLUTION_X},
        {FTextBitmapHeightEdit, CV_TEXT_BITMAP_RESOLUTION_Y},
        {FFontNameEdit, CV_TEXT_FONT_NAME},
        {FFontSizeSpinEdit, CV_TEXT_FONT_SIZE},
        {FStrikeoutSpinEdit, CV_TEXT_FONT_STRIKEOUT},
        {FUnderlineSpinEdit, CV_TEXT_FONT_UNDERLINE},
        {FItalicSpinEdit, CV_TEXT_FONT_ITALIC},
        {FWeightSpinEdit, CV_TEXT_FONT_WEIGHT},
        {FOrientationSpinEdit, CV_TEXT_FONT_ORIENTATION},
        {FEscapementSpinEdit, CV_TEXT_FONT_ESCAPEMENT},
        {FWidthSpinEdit, CV_TEXT_FONT_WIDTH},
        {FExtraSpacingSpinEdit, CV_TEXT_CHARACTER_EXTRA_SPACING},
        {FWideCharCheckBox, CV_USE_WIDECHAR_TEXTS},
    };
    for (const auto& [control, name] : bindings)
        if (control != nullptr && control == AControl)
            return name;
    return std::string();
}

std::string TTimingsAndTextsEditorForm::GetProjectVariableNameForControl(QWidget* AControl)
{
    if (AControl != nullptr && AControl == FAutoLocateCheckBox)
        return PREFS_AUTO_LOCATE_TO_ACTIVE_TEXT;
    return std::string();
}

// Returns whether the visible text of a spin edit changed. The suffix is part of it: a 400 set
// here that becomes an inherited 400 goes from "400" to "400 (name)", which counts as a change
// though the number is the same.
bool TTimingsAndTextsEditorForm::SetVariableValueToControl(QWidget* AControl, const std::string& AVariableValue,
                                                           bool AIsInheritedValue, const std::string& AScriptName)
{
    auto* spinEdit = qobject_cast<QSpinBox*>(AControl);
    if (spinEdit == nullptr)
        return TFormWithControlsRepresentingVariables::SetVariableValueToControl(AControl, AVariableValue,
                                                                                AIsInheritedValue, AScriptName);
    // A spin edit cannot be empty: an inherited value stays in it, in italics and followed by
    // the name of the file that defines it.
    const QString before = spinEdit->text();
    bool ok = false;
    const int value = QString::fromStdString(AVariableValue).trimmed().toInt(&ok);
    spinEdit->setSuffix(AIsInheritedValue ? " (" + ToQString(AScriptName) + ")" : QString());
    // Text that is not a whole number is shown as 0. setValue may fire valueChanged; during a
    // refresh FMassUpdating keeps it from being saved.
    spinEdit->setValue(ok ? value : 0);
    QFont font = spinEdit->font();
    font.setBold(!AIsInheritedValue);
    font.setItalic(AIsInheritedValue);
    spinEdit->setFont(font);
    return spinEdit->text() != before;
}

// False does nothing, and without a receiver in OnAutoRebuildNeeded the request is dropped.
// Handlers must call this after their refresh has ended, since a request made while FMassUpdating
// is set is ignored.
void TTimingsAndTextsEditorForm::SetAutoRebuildNeeded(bool AValue)
{
    // Only this window's own changes count: showing the settings when the window opens or
    // refreshes must not rebuild the libraries (the main window reacts to configuration
    // switches itself).
    if (AValue && !FMassUpdating && OnAutoRebuildNeeded)
        OnAutoRebuildNeeded();
}

void TTimingsAndTextsEditorForm::RefreshAllAttributes(QObject*)
{
    // Showing a value can fire a change handler that asks for a refresh itself, as
    // WideCharCheckBoxChange does; the flag ends that loop at its second step.
    if (FMassUpdating)
        return;
    TMassUpdatingScope scope(FMassUpdating);
    RefreshAllStoredAttributesOfChildControls(this);
}

void TTimingsAndTextsEditorForm::SizeEditChange(QLineEdit* AEdit)
{
    ChangeEditValueAndSaveToConfigAndRefresh(AEdit, ToStdString(AEdit->text()));
    SetAutoRebuildNeeded(true);
}

void TTimingsAndTextsEditorForm::FontNameEditDone()
{
    // Leaving the field untouched saves nothing: setText clears the modified flag and typing sets
    // it. Clearing it here makes the loss of focus after Enter end at this test.
    if (FMassUpdating || !FFontNameEdit->isModified())
        return;
    FFontNameEdit->setModified(false);
    // Cleared: the parent configuration's font applies again.
    const QString name = FFontNameEdit->text().trimmed();
    ChangeEditValueAndSaveToConfigAndRefresh(FFontNameEdit,
                                             name.isEmpty() ? std::string() : SanitizeFontName(ToStdString(name)));
    SetAutoRebuildNeeded(true);
}

void TTimingsAndTextsEditorForm::FontDialogButtonClick()
{
    QString current = FFontNameEdit->text();
    // An empty field can stand for an inherited font named in the placeholder; of "Arial (name)"
    // the part before " (" remains, "Arial".
    if (current.isEmpty())
        current = FFontNameEdit->placeholderText().section(QStringLiteral(" ("), 0, 0);
    // Quotes around the stored name are not part of the family the font dialog looks for.
    current.remove(QLatin1Char('\'')).remove(QLatin1Char('"'));
    const std::optional<QString> chosen = FFontChooser(this, current);
    if (!chosen)
        return;
    FFontNameEdit->setText(ToQString(SanitizeFontName(ToStdString(*chosen))));
    // setText has just cleared the flag; without setting it again FontNameEditDone would take the
    // choice for no change and save nothing.
    FFontNameEdit->setModified(true);
    FontNameEditDone();
}

void TTimingsAndTextsEditorForm::FontSpinEditChange(QSpinBox* ASpinEdit)
{
    if (FMassUpdating)
        return;
    // Save first, then refresh, so the edit turns bold and loses the suffix that marked the value
    // as inherited. The rebuild request comes last, once FMassUpdating is off again.
    SaveControlToConfig(ASpinEdit, std::to_string(ASpinEdit->value()));
    RefreshAllAttributes(ASpinEdit);
    SetAutoRebuildNeeded(true);
}

void TTimingsAndTextsEditorForm::WideCharCheckBoxChange()
{
    SaveControlToConfig(FWideCharCheckBox, FWideCharCheckBox->isChecked() ? "1" : "0");
    RefreshAllAttributes(FWideCharCheckBox);
    SetAutoRebuildNeeded(true);
}

void TTimingsAndTextsEditorForm::AutoLocateCheckBoxChange()
{
    // Goes to the project, not to the configuration, and asks for no rebuild: the option changes
    // how this window reacts to a chosen row, not what is drawn.
    SaveControlToProject(FAutoLocateCheckBox, FAutoLocateCheckBox->isChecked() ? "1" : "0");
    RefreshAllAttributes(FAutoLocateCheckBox);
}
