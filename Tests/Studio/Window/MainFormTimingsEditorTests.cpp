// The main window's "Timings and texts..." command and the editor it opens, on the real
// template project: the editor shows the project's file, its saves ask the main window for an
// automatic rebuild, and it follows the project when the main window makes a new one.

#include "Engine/UEngine.h"
#include "Support/UStudioTestProject.h"
#include "UGuard.h"
#include "UMainForm.h"
#include "UTimingsAndTextsEditorForm.h"

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(MainFormTimingsEditor, TimingsAndTextsOpensTheEditorOnTheProjectsFileAndItsSaveAsksForARebuild)
{
    QStringList errors;
    SetErrorPresenter([&](QWidget*, const QString& AMessage) { errors << AMessage; });
    struct TPresenterReset {
        ~TPresenterReset() { SetErrorPresenter(nullptr); }
    } presenterReset;
    {
        TStudioTestProject project;
        TMainForm form(TStudioTestProject::ProgramDir(), {QString::fromStdString(project.ProjectFile())});
        form.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return form.GetStarted(); }));
        errors.clear(); // the start-up's own reports (no testing libraries built) are not the editor's
        TTimingsAndTextsEditorForm* editor = form.TimingsAndTextsEditorForm();
        ASSERT_NE(editor, nullptr);
        EXPECT_FALSE(editor->isVisible());

        auto* action = form.findChild<QAction*>("EditTextsAction");
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->text(), "Timings and texts...");
        ASSERT_TRUE(action->isEnabled());
        action->trigger();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
        EXPECT_EQ(editor->GetFilePath(), project.ProjectDir() + "timings_and_texts.inc");
        EXPECT_EQ(editor->GetEngine(), &form.Engine());
        EXPECT_EQ(editor->GetGridRows().size(), 7u);

        // The template's two-line text is written as numbers but is plain ASCII: no question.
        int questions = 0;
        editor->SetWideCharQuestion([&](QWidget*, const QString&) {
            ++questions;
            return false;
        });
        form.SetAutoRebuildNeeded(false);
        QTest::mouseClick(editor->findChild<QPushButton*>("SaveButton"), Qt::LeftButton);
        EXPECT_TRUE(form.GetAutoRebuildNeeded());
        EXPECT_EQ(questions, 0);
        EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();

        // "New project..." puts the editor on the new project's file.
        form.findChild<QAction*>("NewProjectAction")->trigger();
        EXPECT_NE(form.Engine().GetProjectDirectory(), project.ProjectDir());
        EXPECT_EQ(editor->GetFilePath(), form.Engine().GetProjectDirectory() + "timings_and_texts.inc");
        form.Engine().StopAndUnloadDLLs();
    }
}

} // namespace
