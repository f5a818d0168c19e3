#pragma once

// Small control classes of the studio's windows: what Qt lacks of the controls the windows
// are built from.

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QWidget>

#include <functional>

class QAction;
class QGroupBox;

// Puts the widgets into the caption row of a group box, at its right end beside the title,
// and keeps them there when the box is resized.
void PlaceInCaptionRow(QGroupBox* AGroupBox, const QList<QWidget*>& AWidgets);

// A line edit with a browse button at its end that picks an existing file. The chosen file
// is put into the edit as if typed (relative to BaseFolder when it lies inside it).
class TFileNameEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TFileNameEdit(QWidget* AParent = nullptr);
    // The folder the file dialog starts in; chosen files inside it are shown relative to it.
    std::function<QString()> BaseFolder;
    QAction* BrowseAction() const { return FBrowseAction; }

private:
    void Browse();
    QAction* FBrowseAction;
};

// A combo box that announces when its list is about to drop down, so the window can rebuild
// the list first.
class TDropDownComboBox : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;
    void showPopup() override;
signals:
    void DropDown();
};

// Draws combo-box items indented by the number stored in their INDENT_ROLE.
class TIndentedItemDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int INDENT_ROLE = Qt::UserRole + 1;
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* APainter, const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const override;
};

// A push button that shows an action: its caption, hint and enabled state follow the action,
// and a click triggers it.
class TActionButton : public QPushButton {
    Q_OBJECT
public:
    explicit TActionButton(QWidget* AParent = nullptr);
    void SetAction(QAction* AAction);
    QAction* Action() const { return FAction; }
    // A caption of the button's own that the action's caption no longer replaces.
    void SetOwnCaption(const QString& ACaption);

private:
    void UpdateFromAction();
    QAction* FAction = nullptr;
    bool FOwnCaption = false;
    QMetaObject::Connection FChangedConnection;
};

// A widget that others paint into: OnPaint draws the whole box, the mouse signals report
// presses, moves, releases and the wheel.
class TPaintBox : public QWidget {
    Q_OBJECT
public:
    explicit TPaintBox(QWidget* AParent = nullptr);
    std::function<void(QPainter& APainter)> OnPaint;
signals:
    void MousePressed(QMouseEvent* AEvent);
    void MouseMoved(QMouseEvent* AEvent);
    void MouseReleased(QMouseEvent* AEvent);
    void WheelTurned(QWheelEvent* AEvent);

protected:
    void paintEvent(QPaintEvent* AEvent) override;
    void mousePressEvent(QMouseEvent* AEvent) override;
    void mouseMoveEvent(QMouseEvent* AEvent) override;
    void mouseReleaseEvent(QMouseEvent* AEvent) override;
    void wheelEvent(QWheelEvent* AEvent) override;
};
