#pragma once

// A plain text editor for one file: the project's info text. The main window creates it
// hidden at start-up; its "Edit info text" command calls
//     EditTextForm->SetFilePath(Engine.GetProjectDirectory() + <PROJECT_INFO_FILE>);
//     EditTextForm->show();
// and after "Save as" DirectoryMoved(old folder, new folder). Every show loads the file
// again (unsaved text is dropped); "Save and Close" (Ctrl+S) writes the file atomically and
// hides the window, "Oops, don't save" hides it and leaves the file alone. A file that
// cannot be read or written is reported in a message box and the window stays as it was.

#include <QWidget>

#include <string>

class QAction;
class QLabel;
class QPlainTextEdit;
class QPushButton;

class TEditTextForm : public QWidget {
    Q_OBJECT
public:
    explicit TEditTextForm(QWidget* AParent = nullptr);

    void SetFilePath(const std::string& AValue);
    const std::string& GetFilePath() const { return FFilePath; }
    void DirectoryMoved(const std::string& AOldDir, const std::string& ANewDir);

    QPlainTextEdit* TextMemo() const { return FTextMemo; }

protected:
    void showEvent(QShowEvent* AEvent) override;

private:
    void LoadFile();
    void SaveActionExecute();

    std::string FFilePath;
    // Files that are not UTF-8 (old code-page texts) are read and written byte for byte.
    bool FFileIsLatin1 = false;
    QLabel* FFileNameLabel;
    QPlainTextEdit* FTextMemo;
    QAction* FSaveAction;
    QPushButton* FSaveButton;
    QPushButton* FCancelButton;
};
