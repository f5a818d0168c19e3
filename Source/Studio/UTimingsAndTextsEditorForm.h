#pragma once

// The "Timings and texts" window: the project's timings_and_texts.inc as a grid of timed
// rows, a live preview of the text bitmap the production draws, playback moved to a
// clicked row's time, and the configuration settings of the text bitmap (size, font,
// wide-character texts). The grid is saved only on request (Ctrl+S); the settings are
// saved at once, as every bound control of the studio is.

#include "UFormWithControlsRepresentingVariables.h"

#include "Model/URecoveryCopies.h"
#include "Model/UTimingsAndTextsEditing.h"

#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPainter;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QTimer;
class TPaintBox;

class TTimingsAndTextsEditorForm : public TFormWithControlsRepresentingVariables {
    Q_OBJECT
public:
    explicit TTimingsAndTextsEditorForm(QWidget* AParent = nullptr);

    void SetFilePath(const std::string& AValue) { FFilePath = AValue; }
    const std::string& GetFilePath() const { return FFilePath; }

    // The engine's project changed under the window. The window follows it to the project's
    // timings_and_texts.inc: after "Save as" (AKeepGrid) the grid's unsaved rows stay and go
    // into the moved project's file on the next save; after "New" or "Open" an open window
    // shows the other project's rows. Without this a save would go into the old project.
    void FollowProject(bool AKeepGrid);

    // Reads the file into the grid. Rows that cannot be read are left out and the rows
    // that can are shown; then it raises an error naming the file and each line that could
    // not be read (when no row could be read, the grid stays as it was). Until a save
    // succeeds, saving asks first, since it would replace those lines.
    void LoadTexts();
    // Writes the grid into the file's two regions (every other line stays as it was) and
    // asks for a rebuild. Offers to switch to wide-character texts when a text needs it.
    // Returns false when the user declined to replace lines that could not be read. Raises
    // on failure, and then the file is unchanged.
    bool SaveTexts();
    // Orders the rows by time; rows with equal times keep their order.
    void SortRows();
    // Paints the engine's current text bitmap, fitted to the preview panel.
    void UpdatePreview(QPainter& APainter);

    // The grid's rows as cell texts, top to bottom.
    std::vector<TTimingsGridRow> GetGridRows() const;

    // Puts rows recovered after a crash into the grid as unsaved changes; their recovery
    // copy is written at once. The window shows the file first (showing it loads the file).
    void RestoreRecoveredRows(const std::vector<TTimingsGridRow>& ARows);
    // The recovery copy of the unsaved changes, while there is one.
    std::optional<std::string> GetRecoveryCopyPath() const { return FRecovery.CopyPath(); }

    std::string GetConfigVariableNameForControl(QWidget* AControl) override;
    std::string GetProjectVariableNameForControl(QWidget* AControl) override;
    bool SetVariableValueToControl(QWidget* AControl, const std::string& AVariableValue, bool AIsInheritedValue,
                                   const std::string& AScriptName) override;
    void SetAutoRebuildNeeded(bool AValue) override;
    void RefreshAllAttributes(QObject* ASender) override;

    // Called when a change of this window needs the testing libraries rebuilt (the main
    // window's automatic rebuild).
    std::function<void()> OnAutoRebuildNeeded;

    // The question whether to switch to wide-character texts (Yes: true). Tests replace it.
    using TYesNoQuestion = std::function<bool(QWidget* AParent, const QString& AQuestion)>;
    void SetWideCharQuestion(TYesNoQuestion AValue) { FWideCharQuestion = std::move(AValue); }
    // The question whether to save over lines that could not be read (Yes: true; the
    // default answer is No). Tests replace it.
    void SetUnreadLinesQuestion(TYesNoQuestion AValue) { FUnreadLinesQuestion = std::move(AValue); }
    // The font dialog: the chosen family, or nothing when cancelled. Tests replace it.
    using TFontChooser = std::function<std::optional<QString>(QWidget* AParent, const QString& ACurrentName)>;
    void SetFontChooser(TFontChooser AValue) { FFontChooser = std::move(AValue); }

    // The preview box's place in its panel (for tests and the screenshot).
    QWidget* GetPreviewPaintBox() const;

protected:
    void showEvent(QShowEvent* AEvent) override;
    void hideEvent(QHideEvent* AEvent) override;
    // Closing throws unsaved changes away (the next show loads the file): so does their
    // recovery copy.
    void closeEvent(QCloseEvent* AEvent) override;
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    void CreateControls();
    QWidget* CreateConfigGroup();
    QWidget* CreateTimingsGroup();
    QSpinBox* AddFontSpinEdit(class QGridLayout* ALayout, int ARow, int AColumn, const QString& ACaption,
                              const char* AObjectName, const QString& AHint = QString());

    void SetGridRows(const std::vector<TTimingsGridRow>& ARows);
    void SetGridRow(int ARow, const TTimingsGridRow& ACells);
    TTimingsGridRow GetGridRow(int ARow) const;
    void UpdateDeleteRowEnabled();
    void FitPreview();
    void ScheduleSort();
    void GridEdited();
    void RecoveryCopyTimerTimer();
    std::string GridText() const;

    // Handlers.
    void SaveActionExecute();
    void SaveAndCloseButtonClick();
    void LoadButtonClick();
    void InsertRowButtonClick();
    void DeleteRowButtonClick();
    void GridCurrentCellChanged(int ARow);
    void GridEnterPressed();
    void SizeEditChange(QLineEdit* AEdit);
    void FontNameEditDone();
    void FontDialogButtonClick();
    void FontSpinEditChange(QSpinBox* ASpinEdit);
    void WideCharCheckBoxChange();
    void AutoLocateCheckBoxChange();

    std::string FFilePath;
    int FLastAutoLocatedRow = -1;
    bool FPreviewPaintBoxResizePending = true;

    bool FUpdatingGrid = false;
    bool FSortScheduled = false;
    TYesNoQuestion FWideCharQuestion;
    TYesNoQuestion FUnreadLinesQuestion;
    // What LoadTexts could not read; saving asks before replacing it.
    std::vector<std::string> FUnreadLines;
    TFontChooser FFontChooser;
    TRecoveryTracker FRecovery {TRecoveryEditor::Timings};

    QLineEdit* FTextBitmapWidthEdit = nullptr;
    QLineEdit* FTextBitmapHeightEdit = nullptr;
    QCheckBox* FAutoLocateCheckBox = nullptr;
    QCheckBox* FWideCharCheckBox = nullptr;
    QLineEdit* FFontNameEdit = nullptr;
    QPushButton* FFontDialogButton = nullptr;
    QSpinBox* FFontSizeSpinEdit = nullptr;
    QSpinBox* FExtraSpacingSpinEdit = nullptr;
    QSpinBox* FStrikeoutSpinEdit = nullptr;
    QSpinBox* FUnderlineSpinEdit = nullptr;
    QSpinBox* FItalicSpinEdit = nullptr;
    QSpinBox* FWeightSpinEdit = nullptr;
    QSpinBox* FOrientationSpinEdit = nullptr;
    QSpinBox* FEscapementSpinEdit = nullptr;
    QSpinBox* FWidthSpinEdit = nullptr;
    QFrame* FPreviewPanel = nullptr;
    TPaintBox* FPreviewPaintBox = nullptr;
    QTableWidget* FTimingsGrid = nullptr;
    QPushButton* FInsertRowButton = nullptr;
    QPushButton* FDeleteRowButton = nullptr;
    QAction* FSaveAction = nullptr;
    QTimer* FPreviewTimer = nullptr;
    QTimer* FRecoveryCopyTimer = nullptr; // restarted by every change of the grid
};
