// The info text editor with the real widgets and real files.
#include "UEditTextForm.h"
#include "UGuard.h"
#include "Support/TestSupport.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Runs the editor on files in a temporary folder and gathers reported errors in Errors, where
// tests count and read them.
class EditTextFormTest : public testing::Test {
protected:
    TTempFolder Folder;
    TEditTextForm Form;
    QStringList Errors;

    void SetUp() override
    {
        SetErrorPresenter([this](QWidget*, const QString& AMessage) { Errors << AMessage; });
    }
    // The presenter captures the fixture, so it is removed before the fixture is destroyed.
    void TearDown() override { SetErrorPresenter(nullptr); }

    QPlainTextEdit* Memo() { return Form.findChild<QPlainTextEdit*>("TextMemo"); }
    QString Label() { return Form.findChild<QLabel*>("FileNameLabel")->text(); }
    void Click(const char* AButton) { QTest::mouseClick(Form.findChild<QPushButton*>(AButton), Qt::LeftButton); }
    // Key events need an active window, so this waits for activation. A failed ASSERT leaves only
    // this helper, not the calling test.
    void Show()
    {
        Form.show();
        Form.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&Form));
    }
};

TEST_F(EditTextFormTest, SaveWritesTheTextAndClosesAndEveryShowReloadsTheFile)
{
    EXPECT_EQ(Form.windowTitle(), "Edit text");
    EXPECT_EQ(Label(), "File: ");
    EXPECT_EQ(Form.findChild<QPushButton*>("SaveButton")->text(), "Save and Close");
    EXPECT_EQ(Form.findChild<QPushButton*>("CancelButton")->text(), "Oops, don't save");

    Folder.Write("project/info.txt", "first line\r\nsecond line\r\n");
    // The label follows the new path at once; the text is read when the window is shown.
    Form.SetFilePath(Folder / "project/info.txt");
    EXPECT_EQ(Label(), "info.txt");
    Show();
    EXPECT_EQ(Memo()->toPlainText(), "first line\nsecond line\n");

    // The file ended with a line break, so the caret now stands on an empty third line. The saved
    // file then ends in "third" with no break added, and its CRLF line ends have become LF.
    Memo()->moveCursor(QTextCursor::End);
    QTest::keyClicks(Memo(), "third");
    QTest::keyClick(Memo(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_FALSE(Form.isVisible());
    EXPECT_EQ(Folder.Read("project/info.txt"), "first line\nsecond line\nthird");

    // The path is not set again, so the new text can only come from the reload on showing.
    Folder.Write("project/info.txt", "changed outside");
    Show();
    EXPECT_EQ(Memo()->toPlainText(), "changed outside");
    Click("SaveButton");
    EXPECT_FALSE(Form.isVisible());
    EXPECT_EQ(Folder.Read("project/info.txt"), "changed outside");
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join("\n").toStdString();
}

TEST_F(EditTextFormTest, CancelLeavesTheFileAloneAndTheNextShowDropsTheUnsavedText)
{
    Folder.Write("info.txt", "kept\n");
    Form.SetFilePath(Folder / "info.txt");
    Show();
    // Typed at the start of the text, where the caret stands after loading, and never saved.
    QTest::keyClicks(Memo(), "unsaved ");
    Click("CancelButton");
    EXPECT_FALSE(Form.isVisible());
    EXPECT_EQ(Folder.Read("info.txt"), "kept\n");
    Show();
    EXPECT_EQ(Memo()->toPlainText(), "kept\n");
}

TEST_F(EditTextFormTest, CodePageArtComesBackByteForByte)
{
    // These bytes are not valid UTF-8: DB opens a two-byte sequence, but the DB after it cannot
    // continue one. A plain UTF-8 round trip would therefore change them.
    const std::string art = "\xDB\xDB\xB2\xB1\xB0 greetings \xC9\xCD\xBB\n";
    Folder.Write("info.nfo", art);
    Form.SetFilePath(Folder / "info.nfo");
    Show();
    Click("SaveButton");
    EXPECT_EQ(Folder.Read("info.nfo"), art);

    // The literal is split before "e" because that letter is a hex digit and would become part of
    // the \x9F escape.
    Folder.Write("info.nfo", "gr\xC3\xBC\xC3\x9F" "e\n"); // UTF-8 stays UTF-8
    Show();
    EXPECT_EQ(Memo()->toPlainText(), QString::fromUtf8("grüße\n"));
    Click("SaveButton");
    EXPECT_EQ(Folder.Read("info.nfo"), "gr\xC3\xBC\xC3\x9F" "e\n");
}

TEST_F(EditTextFormTest, FileErrorsAreReportedAndTheWindowStaysAsItWas)
{
    Form.SetFilePath(Folder / "missing.txt");
    Show();
    // Fatal, because the next line reads Errors[0].
    ASSERT_EQ(Errors.size(), 1);
    EXPECT_THAT(Errors[0].toStdString(), testing::HasSubstr("missing.txt"));
    EXPECT_TRUE(Form.isVisible());

    Folder.Write("info.txt", "text");
    Form.SetFilePath(Folder / "info.txt");
    // The window is still visible from the failed load, and only a new showing reads the file, so
    // it is hidden first.
    Form.hide();
    Show();
    // The folder of the new path does not exist, so the save fails. The window stays open with its
    // text, and nothing typed would be lost.
    std::filesystem::remove_all(Folder / "gone");
    Form.SetFilePath(Folder / "gone/info.txt");
    Click("SaveButton");
    ASSERT_EQ(Errors.size(), 2);
    EXPECT_THAT(Errors[1].toStdString(), testing::HasSubstr("gone/info.txt"));
    EXPECT_TRUE(Form.isVisible());
    EXPECT_EQ(Memo()->toPlainText(), "text");
}

TEST_F(EditTextFormTest, MovesWithTheProjectFolder)
{
    Form.SetFilePath("/old/project/info.txt");
    // The file does not lie below this folder, so its path stays as it is.
    Form.DirectoryMoved("/elsewhere/", "/new/");
    EXPECT_EQ(Form.GetFilePath(), "/old/project/info.txt");
    // Given without trailing slashes, the folder part is swapped and the rest kept: /old/project +
    // /info.txt becomes /new/place/info.txt.
    Form.DirectoryMoved("/old/project", "/new/place");
    EXPECT_EQ(Form.GetFilePath(), "/new/place/info.txt");
    EXPECT_EQ(Label(), "info.txt");
}

} // namespace
