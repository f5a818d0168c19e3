#include "UStudioControls.h"

#include "UGuard.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QPainter>
#include <QStyle>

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
        const QString relative = QDir(base).relativeFilePath(chosen);
        if (!relative.startsWith(".."))
            shown = relative;
    }
    setText(shown);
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
