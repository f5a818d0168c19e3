#pragma once

// The built-in editor of the project's shader file: the code editor on the left, for a
// minifier header (".h") the plain text the shader compiler receives on the right, the
// compiler's messages on their lines and the caret line's message in the status line.
// One window for the whole program; closing it only hides it.

#include "Common/UTextFiles.h"
#include "Model/URecoveryCopies.h"
#include "Model/UShaderEditorModel.h"
#include "Model/UShaderFileEncoding.h"

#include <QWidget>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QsciScintilla;
class QSplitter;
class QTimer;
class QToolButton;
class TEngine;

class TShaderEditorForm : public QWidget {
    Q_OBJECT
public:
    explicit TShaderEditorForm(TEngine& AEngine, QWidget* AParent = nullptr);

    // Shows another file: loads it and records its stamp. The same path again does nothing.
    void SetFilePath(const std::string& AValue);
    const std::string& GetFilePath() const { return FFilePath; }
    // New compile results are coming: the status line is cleared.
    void ShaderRecompiled();
    // Marks the lines of the engine's compiler messages; an empty list clears the marks. For a ".h" file the numbers count lines of the
    // processed text.
    void ShowErrorsOnLines(const std::string& AFileName, const TShaderMessages& AMessages);
    // The project was saved into ANewDir: a file that lay in AOldDir now lies there. The
    // file is not reloaded.
    void DirectoryMoved(const std::string& AOldDir, const std::string& ANewDir);
    std::string GetErrorTextForLine(int32_t ALineNum) const { return FErrorLines.GetErrorTextForLine(ALineNum); }
    void SetErrorTextForLine(int32_t ALineNum, const std::string& AErrorText);
    bool GetErrorLinesAreAboutProcessedShader() const { return FErrorLinesAreAboutProcessedShader; }

    // The main window's "Minify from parent" action: the editor's button shows it with its
    // caption and enabled state.
    void SetMinifyFromParentAction(QAction* AAction);

    // Writes the editor's lines (atomically) and records the new stamp first, so that the
    // save is not taken for another program's change. The engine's poll then reloads the
    // shader; the editor asks it at once so the picture follows without waiting for it.
    void SaveActionExecute();
    // True when the file's stamp changed since it was last seen (and records it).
    bool CheckFileChanged();
    // The owner polls the engine's shader file and calls ShaderFileChanged when the engine
    // sees it change; the editor's own file check then leaves that file alone (it still
    // checks any other file it shows).
    void SetShaderFileWatchedByOwner(bool AValue) { FShaderFileWatchedByOwner = AValue; }
    // The engine saw its shader file change: when the editor shows that file, it follows.
    void ShaderFileChanged();
    // Loads the file again, keeping the caret where it was.
    void ReloadFile();

    // Puts text recovered after a crash into the editor, over the file's text, as unsaved
    // changes (one undo step brings the file's text back). Its recovery copy is written at once.
    void RestoreRecoveredText(const std::string& AText);
    // The recovery copy of the unsaved changes, while there is one.
    std::optional<std::string> GetRecoveryCopyPath() const { return FRecovery.CopyPath(); }

    // Search panel commands (Ctrl+F, F3, Shift+F3).
    void SearchActionExecute();
    void SearchAgain();
    void SearchAgainBackwards();

private:
    void ShowFileText(const std::string& AText);
    void CreateControls();
    void CreateEditor();
    void CreateActions();
    void UnprocessedTextMemoChange();
    void UnprocessedTextMemoModified(int APosition, int AModificationType, int ALinesAdded);
    // Typing a word's third character offers the built-ins and the shader's identifiers that
    // complete it; Ctrl+Space offers them at any length.
    void UnprocessedTextMemoCharAdded();
    void ShowCompletions();
    void CheckFileChangedTimerTimer();
    // Reloads the file when its stamp changed and auto-reload is on, unless that would
    // throw unsaved edits away.
    void FollowFileChange();
    void RecoveryCopyTimerTimer();
    void ShowLineErrorTimerTimer();
    void UpdateProcessedMemoShaderText();
    void ShowProcessedLines(const std::vector<TProcessedShader::TLine>& ALines);
    void ClearProcessedView();
    // The edited text as the editor holds it (UTF-8), valid until the next change.
    std::string_view EditorBytes() const;
    void ClearLineMarks();
    void PaintLineMarks();
    void ShowStatusLine(const TStatusLine& AStatus);
    void SetStatusLine(const std::string& AText, TRgb AColor);
    void SearchTextEditChange();
    void CloseSearchPanel();
    void SelectMatch(const std::optional<TTextMatch>& AMatch);
    void ShowMatchCount();
    void ToggleBookmark(int ANumber);
    void GoToBookmark(int ANumber);
    void MarkChangedLinesSaved();
    bool IsMinifierHeader() const;
    void UpdateProcessedPaneVisibility();

    TEngine& FEngine;
    bool FShaderFileWatchedByOwner = false;
    std::string FFilePath;
    TFileChangeWatch FFileAge;
    int32_t FLastErrorsShownCaretY = -1;
    bool FErrorLinesAreAboutProcessedShader = false;
    TShaderErrorList FErrorLines;
    bool FLineMarksShown = false;
    bool FLoading = false;
    // How the file's bytes map to the editor's text (UTF-8 or Latin-1).
    TShaderFileEncoding FFileEncoding = TShaderFileEncoding::sfeUtf8;
    std::vector<TProcessedShader::TLine> FShownProcessedLines; // what the processed view shows
    TRecoveryTracker FRecovery {TRecoveryEditor::Shader};

    QsciScintilla* UnprocessedTextMemo = nullptr;
    QPlainTextEdit* ProcessedTextMemo = nullptr;
    QLabel* ProcessedTextMemoLabel = nullptr;
    QWidget* ProcessedPane = nullptr;
    QSplitter* EditorSplitter = nullptr;
    QLabel* ErrorOnLineLabel = nullptr;
    QLabel* FileNameLabel = nullptr;
    QPushButton* SaveButton = nullptr;
    QCheckBox* AutoReloadCheckBox = nullptr;
    QToolButton* MinifyFromParentButton = nullptr;
    QLabel* KeyShortcutsHelpLabel = nullptr;
    QWidget* SearchReplacePanel = nullptr;
    QLineEdit* SearchTextEdit = nullptr;
    QLabel* NumMatchesLabel = nullptr;
    QLabel* SearchKeysHelpLabel = nullptr;
    QPlainTextEdit* VariableNamesMemo = nullptr;
    QTimer* CheckFileChangedTimer = nullptr;
    QTimer* ShowLineErrorTimer = nullptr;
    QTimer* RecoveryCopyTimer = nullptr; // restarted by every change
};
