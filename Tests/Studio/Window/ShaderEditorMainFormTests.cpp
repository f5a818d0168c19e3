// The shader editor inside the studio: "Edit..." opens it on the active configuration's
// shader, the engine's compile results reach it, it follows a changed shader file name and a
// project saved under a new folder, and it shows the main window's minify action.

#include "Engine/UEngine.h"
#include "Engine/UVariableNames.h"
#include "Support/UStudioTestProject.h"
#include "UGuard.h"
#include "UMainForm.h"
#include "UShaderEditorForm.h"
#include "Common/UFileSystem.h"

#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QFileDialog>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace {

constexpr int ERROR_LINE_MARKER = 10;

class ShaderEditorMainFormTest : public testing::Test {
protected:
    TStudioTestProject Project;
    std::unique_ptr<TMainForm> MainForm;
    QStringList Errors; // what the window would have shown in error boxes

    void SetUp() override
    {
        SetErrorPresenter([this](QWidget*, const QString& AMessage) { Errors << AMessage; });
        MainForm = std::make_unique<TMainForm>(TStudioTestProject::ProgramDir(),
                                               QStringList {QString::fromStdString(Project.ProjectFile())});
        MainForm->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(MainForm.get()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !Engine().GetProjectFile().empty(); }, 5000));
        // The project's testing libraries are not built: whatever the start-up says about that
        // is not the editor's business.
        QTest::qWait(100);
        Errors.clear();
    }

    void TearDown() override
    {
        MainForm.reset();
        SetErrorPresenter(nullptr);
        EXPECT_TRUE(Errors.isEmpty()) << Errors.join("\n").toStdString();
    }

    TEngine& Engine() const { return *MainForm->GetEngine(); }
    TShaderEditorForm* Editor() const { return MainForm->ShaderEditorForm(); }
    QAction* Action(const char* AName) const { return MainForm->findChild<QAction*>(AName); }
};

TEST_F(ShaderEditorMainFormTest, EditOpensTheActiveShaderAndTheEnginesErrorsReachIt)
{
    ASSERT_NE(Editor(), nullptr);
    EXPECT_FALSE(Editor()->isVisible());
    Action("EditShaderAction")->trigger();
    EXPECT_TRUE(Editor()->isVisible());
    EXPECT_EQ(Editor()->windowTitle(), "Editor");
    EXPECT_EQ(Editor()->GetFilePath(), Project.ProjectDir() + "shader.glsl");

    Engine().HighlightShaderErrors("shader.glsl", "0:12(3): error: `nowhere' undeclared");
    auto* memo = Editor()->findChild<QsciScintilla*>("UnprocessedTextMemo");
    EXPECT_TRUE(memo->markersAtLine(11) & (1u << ERROR_LINE_MARKER));
    EXPECT_NE(Editor()->GetErrorTextForLine(12), "");
    Engine().HighlightShaderErrors("shader.glsl", "");
    EXPECT_EQ(Editor()->GetErrorTextForLine(12), "");
}

TEST_F(ShaderEditorMainFormTest, TheEditorFollowsANewShaderFileName)
{
    Action("EditShaderAction")->trigger();
    Project.Write("other.glsl", "void main() {}\n");
    Engine().SetVariableValueInActiveConfig(CV_SHADER_FILE, "other.glsl");
    Engine().RefreshShaderFileName();
    EXPECT_TRUE(QTest::qWaitFor([&] { return Editor()->GetFilePath() == Project.ProjectDir() + "other.glsl"; }, 2000));

    // A name without a file: the editor stays where it is (and no error is shown).
    Engine().SetVariableValueInActiveConfig(CV_SHADER_FILE, "missing.glsl");
    Engine().RefreshShaderFileName();
    QTest::qWait(100);
    EXPECT_EQ(Editor()->GetFilePath(), Project.ProjectDir() + "other.glsl");
}

TEST_F(ShaderEditorMainFormTest, TheMinifyButtonIsTheMainWindowsAction)
{
    auto* button = Editor()->findChild<QToolButton*>("MinifyFromParentButton");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->defaultAction(), Action("MinifyShaderFromParentAction"));
    EXPECT_EQ(button->text(), "Minify from parent");
}

TEST_F(ShaderEditorMainFormTest, SaveAsMovesTheEditedShaderToTheNewFolder)
{
    Action("EditShaderAction")->trigger();
    const std::string newFolder = Project.Folder / "saved";
    std::filesystem::create_directories(newFolder);
    // Answer the dialog (made when first needed) as a user would: type the name, press Enter.
    const QString chosen = QString::fromStdString(newFolder + "/Saved.introforger");
    QTimer answer;
    answer.setInterval(100);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* dialog = MainForm->findChild<QFileDialog*>("SaveDialog1");
        if (dialog == nullptr || !dialog->isVisible())
            return;
        answer.stop();
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(name, nullptr);
        name->setText(chosen);
        QTest::keyClick(name, Qt::Key_Return);
    });
    answer.start();
    Action("SaveProjectAsAction")->trigger();
    Errors.clear(); // a refresh error is the main window's business; the editor must follow anyway
    const std::string moved = Engine().GetProjectDirectory();
    ASSERT_EQ(moved.rfind(ForceProjectDirectoryFormat(newFolder), 0), 0u) << moved;
    EXPECT_EQ(Editor()->GetFilePath(), moved + "shader.glsl");
    EXPECT_TRUE(std::filesystem::exists(Editor()->GetFilePath()));
}

} // namespace
