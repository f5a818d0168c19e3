#pragma once

// The build log at the bottom of the main window. Every line of the engine's log event
// ends up here, coloured by what it says and indented by its depth; the log only ever grows
// at its end and keeps every line until it is cleared.
//
// The main window places one TProcessOutputPanel (the memo "ProcessOutputMemo" with the
// "Clear" button on its top edge and the hidden "Err.only" box), gives it the engine
// (SetEngine: the project folder of double-clicked "file:line" lines) and attaches
//     Engine.SetOnAddProcessOutputLine([&](auto& ALine, int32_t ADepth) {
//         Panel->Memo()->AddProcessOutputLine(ALine, ADepth);
//         PaintPump.Poll();   // TPaintWhileBusy: the build blocks the event loop
//     });
// ClearAction() is the window's ClearProcessOutputMemoAction.

#include <QPlainTextEdit>
#include <QTextCharFormat>
#include <QWidget>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class QAction;
class QCheckBox;
class QToolButton;
class TEngine;

class TProcessOutputMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TProcessOutputMemo(QWidget* AParent = nullptr);

    // Appends one line at the end, coloured and indented, and shows it. Lines are taken into
    // the document in batches (a build may print 100 000 of them): when the event loop next
    // runs (also inside TPaintWhileBusy) or when FlushPendingLines is called.
    void AddProcessOutputLine(const std::string& AString, int32_t AIndentDepth);
    // Puts every line received so far into the document, the caret after the last one.
    void FlushPendingLines();
    // Empties the log (ClearProcessOutputMemoAction).
    void ClearLines();
    // Where double-clicked "file:line" references are looked for (the engine's project folder).
    void SetEngine(TEngine* AEngine) { FEngine = AEngine; }
    // What a double-click on the caret's line does (also reachable without a mouse).
    void OpenReferenceOfCaretLine();

protected:
    void mouseDoubleClickEvent(QMouseEvent* AEvent) override;
    void resizeEvent(QResizeEvent* AEvent) override;

private:
    void ScrollToNewestLine();
    void KeepFollowingNewestLine();

    struct TPendingLine {
        QString Text;
        uint8_t Class;
    };
    std::vector<TPendingLine> FPendingLines;
    bool FFlushPosted = false;
    // The view shows the newest line and keeps showing it while the scroll range changes.
    bool FFollowsNewestLine = true;
    std::array<QTextCharFormat, 5> FClassFormats;
    TEngine* FEngine = nullptr;
};

class TProcessOutputPanel : public QWidget {
    Q_OBJECT
public:
    explicit TProcessOutputPanel(QWidget* AParent = nullptr);

    TProcessOutputMemo* Memo() const { return FMemo; }
    QAction* ClearAction() const { return FClearAction; }
    QToolButton* ClearButton() const { return FClearButton; }
    QCheckBox* ErrorsOnlyCheckBox() const { return FErrorsOnlyCheckBox; }

private:
    TProcessOutputMemo* FMemo;
    QAction* FClearAction;
    QToolButton* FClearButton;
    QCheckBox* FErrorsOnlyCheckBox;
};
