#pragma once

#include <QApplication>
#include <functional>

class QWidget;

// Runs a window's handler. An error it raises never reaches Qt's event loop: its message is
// shown in a critical message box over AParent, and the window stays as the handler left it.
// Returns false when the handler raised.
bool RunGuarded(QWidget* AParent, const std::function<void()>& AHandler);

// The message box that RunGuarded shows; tests replace it to read the message.
using TErrorPresenter = std::function<void(QWidget* AParent, const QString& AMessage)>;
void SetErrorPresenter(TErrorPresenter APresenter);
void ShowErrorMessage(QWidget* AParent, const QString& AMessage);

// The studio's application object: the last net for an error that escapes a handler not
// wrapped in RunGuarded (Qt itself must never see an exception).
class TStudioApplication : public QApplication {
public:
    TStudioApplication(int& argc, char** argv);
    bool notify(QObject* AReceiver, QEvent* AEvent) override;
};
