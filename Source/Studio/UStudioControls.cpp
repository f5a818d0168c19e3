/*
 * Adds to Qt's own widgets what the studio's windows need, leaving the decisions to the window
 * that owns them. User input leaves these controls as signals, callbacks or a triggered QAction: a
 * chosen file is reported like typing, and a click on an action button runs the action. In the
 * other direction a button copies caption, hint and enabled state whenever its action changes. A
 * paint box has no picture of its own and calls OnPaint for each repaint.
 */
#include "UStudioControls.h"

#include "UGuard.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPainter>
#include <QStyle>

namespace {

// Keeps a group box's caption-row widget at the box's top right corner.
class TCaptionRowPlacer : public QObject {
public:
    // The group box is the parent, so Qt deletes this filter together with the box it watches.
    TCaptionRowPlacer(QGroupBox* AGroupBox, QWidget* ARow) : QObject(AGroupBox), FGroupBox(AGroupBox), FRow(ARow)
    {
        AGroupBox->installEventFilter(this);
    }
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override
    {
        if (AWatched == FGroupBox && (AEvent->type() == QEvent::Resize || AEvent->type() == QEvent::Show))
            Place();
        return false;
    }
    void Place()
    {
        FRow->adjustSize();
        // Uses the width adjustSize has just set: in a box 400 pixels wide a row of 60 starts at
        // 400 - 60 - 8 = 332.
        FRow->move(FGroupBox->width() - FRow->width() - 8, 0);
        FRow->raise();
    }

private:
    QGroupBox* FGroupBox;
    QWidget* FRow;
};

} // namespace

void PlaceInCaptionRow(QGroupBox* AGroupBox, const QList<QWidget*>& AWidgets)
{
    auto* row = new QWidget(AGroupBox);
    row->setObjectName(AGroupBox->objectName() + "CaptionRow");
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(3);
    for (QWidget* widget : AWidgets) {
        widget->setParent(row);
        layout->addWidget(widget);
    }
    (new TCaptionRowPlacer(AGroupBox, row))->Place();
}

TFileNameEdit::TFileNameEdit(QWidget* AParent) : QLineEdit(AParent)
{
    FBrowseAction = addAction(style()->standardIcon(QStyle::SP_DirOpenIcon), QLineEdit::TrailingPosition);
    FBrowseAction->setObjectName("BrowseAction");
    FBrowseAction->setToolTip("Choose a file");
    connect(FBrowseAction, &QAction::triggered, this, [this] { RunGuarded(this, [this] { Browse(); }); });
}

void TFileNameEdit::Browse()
{
    const QString base = BaseFolder ? BaseFolder() : QString();
    const QString chosen = QFileDialog::getOpenFileName(this, QString(), base, QString(), nullptr,
                                                        QFileDialog::DontUseNativeDialog);
    if (chosen.isEmpty())
        return;
    QString shown = chosen;
    if (!base.isEmpty()) {
        // With base /p, /p/tex/a.png becomes tex/a.png; /q/b.png would become ../q/b.png, so its
        // full path stays.
        const QString relative = QDir(base).relativeFilePath(chosen);
        if (!relative.startsWith(".."))
            shown = relative;
    }
    setText(shown);
    // setText does not emit textEdited, so listeners that wait for typing would miss the choice
    // without this.
    emit textEdited(shown);
}

void TDropDownComboBox::showPopup()
{
    emit DropDown();
    QComboBox::showPopup();
}

void TIndentedItemDelegate::paint(QPainter* APainter, const QStyleOptionViewItem& AOption,
                                  const QModelIndex& AIndex) const
{
    QStyleOptionViewItem option = AOption;
    initStyleOption(&option, AIndex);
    const int indent = AIndex.data(INDENT_ROLE).toInt();
    const QString text = option.text;
    // The style draws the item without its text, which is then drawn by hand, shifted: indent 2
    // starts it 2 + 14 * 2 = 30 pixels in. An item without the role gives indent 0.
    option.text.clear();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : nullptr;
    if (style)
        style->drawControl(QStyle::CE_ItemViewItem, &option, APainter, widget);
    APainter->save();
    const bool selected = option.state & QStyle::State_Selected;
    APainter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    APainter->setFont(option.font);
    const QRect textRect = option.rect.adjusted(2 + 14 * indent, 0, 0, 0);
    APainter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, text);
    APainter->restore();
}

TActionButton::TActionButton(QWidget* AParent) : QPushButton(AParent)
{
    connect(this, &QPushButton::clicked, this, [this] {
        if (FAction && FAction->isEnabled())
            FAction->trigger();
    });
}

void TActionButton::SetAction(QAction* AAction)
{
    if (FChangedConnection)
        disconnect(FChangedConnection);
    FAction = AAction;
    if (FAction)
        FChangedConnection = connect(FAction, &QAction::changed, this, &TActionButton::UpdateFromAction);
    UpdateFromAction();
}

void TActionButton::SetOwnCaption(const QString& ACaption)
{
    FOwnCaption = true;
    setText(ACaption);
}

void TActionButton::UpdateFromAction()
{
    if (!FAction)
        return;
    if (!FOwnCaption)
        setText(FAction->text());
    // An action with no hint of its own returns its text as the hint; showing that would just
    // repeat the caption.
    setToolTip(FAction->toolTip() == FAction->text() ? QString() : FAction->toolTip());
    setEnabled(FAction->isEnabled());
}

TPaintBox::TPaintBox(QWidget* AParent) : QWidget(AParent) {}

void TPaintBox::paintEvent(QPaintEvent*)
{
    if (!OnPaint)
        return;
    QPainter painter(this);
    OnPaint(painter);
}

void TPaintBox::mousePressEvent(QMouseEvent* AEvent)
{
    // Not calling QWidget's handler leaves the event accepted, so it does not go on to the parent.
    // The pointer is valid just during the signal.
    emit MousePressed(AEvent);
}

void TPaintBox::mouseMoveEvent(QMouseEvent* AEvent)
{
    emit MouseMoved(AEvent);
}

void TPaintBox::mouseReleaseEvent(QMouseEvent* AEvent)
{
    emit MouseReleased(AEvent);
}

void TPaintBox::wheelEvent(QWheelEvent* AEvent)
{
    emit WheelTurned(AEvent);
}
