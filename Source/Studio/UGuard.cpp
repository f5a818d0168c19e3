/*
 * Turns exceptions into a message and a false result before they can reach Qt's event loop.
 * RunGuarded catches what a handler throws, MessageOf makes text of it, and ShowErrorMessage
 * passes that to the installed presenter or, with none set, to a message box.
 */
#include "UGuard.h"

#include <QMessageBox>
#include <QWidget>
#include <exception>

namespace {

TErrorPresenter& ErrorPresenter() {
    static TErrorPresenter presenter;
    return presenter;
}

// Rethrowing is the way to the type behind an exception_ptr; something that is not a
// std::exception has no text to show.
QString MessageOf(std::exception_ptr AError) {
    try {
        std::rethrow_exception(AError);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

} // namespace

void SetErrorPresenter(TErrorPresenter APresenter) {
    ErrorPresenter() = std::move(APresenter);
}

void ShowErrorMessage(QWidget* AParent, const QString& AMessage) {
    if (ErrorPresenter()) {
        ErrorPresenter()(AParent, AMessage);
        return;
    }
    QMessageBox::critical(AParent, QApplication::applicationName(), AMessage);
}

bool RunGuarded(QWidget* AParent, const std::function<void()>& AHandler) {
    std::exception_ptr error;
    try {
        AHandler();
        return true;
    } catch (...) {
        error = std::current_exception();
    }
    // The box runs its own event loop: show it outside the catch block.
    ShowErrorMessage(AParent, MessageOf(error));
    return false;
}

TStudioApplication::TStudioApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TStudioApplication::notify(QObject* AReceiver, QEvent* AEvent) {
    // Stays false when the receiver's handler threw.
    bool handled = false;
    RunGuarded(activeWindow(), [&] { handled = QApplication::notify(AReceiver, AEvent); });
    return handled;
}
