/*
 * Checks that exceptions from guarded functions and from Qt event handlers end up as messages for
 * the error presenter.
 */
#include "UGuard.h"

#include <QWidget>
#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Acts as the error presenter for as long as it lives. The presenter holds its address, so the
// object must stay where it is.
struct TCollectedErrors {
    TCollectedErrors() {
        SetErrorPresenter([this](QWidget*, const QString& AMessage) { Messages << AMessage; });
    }
    ~TCollectedErrors() { SetErrorPresenter(nullptr); }
    QStringList Messages;
};

TEST(GuardTest, AnErrorBecomesItsMessageAndTheHandlerReportsFailure) {
    TCollectedErrors errors;
    EXPECT_TRUE(RunGuarded(nullptr, [] {}));
    EXPECT_FALSE(RunGuarded(nullptr, [] { throw std::runtime_error("Cannot open \"x.config\""); }));
    // An int carries no message text, so the fixed "Unknown error" is reported.
    EXPECT_FALSE(RunGuarded(nullptr, [] { throw 42; }));
    EXPECT_EQ(errors.Messages, QStringList({"Cannot open \"x.config\"", "Unknown error"}));
}

TEST(GuardTest, AnErrorInAnEventHandlerNeverReachesQt) {
    TCollectedErrors errors;
    struct TThrowingWidget : QWidget {
        bool event(QEvent* AEvent) override {
            if (AEvent->type() == QEvent::User)
                throw std::runtime_error("handler failed");
            return QWidget::event(AEvent);
        }
    } widget;
    QEvent event(QEvent::User);
    // sendEvent delivers before it returns, so the message is already there to compare.
    QApplication::sendEvent(&widget, &event);
    EXPECT_EQ(errors.Messages, QStringList({"handler failed"}));
}

} // namespace
