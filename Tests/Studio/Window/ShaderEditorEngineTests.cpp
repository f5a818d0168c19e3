// The editing loop end to end: a project from the 4k_intro template, its testing libraries
// built by the engine, the preview drawn into a native window; the editor saves the shader,
// the engine recompiles it, and the compiler's errors come back onto the editor's lines.

#include "Engine/UEngine.h"
#include "Support/ShaderEditorTestSupport.h"
#include "Support/TestSupport.h"
#include "UShaderEditorForm.h"
#include "Runtime/UTestingLibraryFiles.h"

#include <Qsci/qsciscintilla.h>

#include <QLabel>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

using testing::Contains;
using testing::HasSubstr;
using testing::StartsWith;

namespace {

constexpr int ERROR_LINE_MARKER = 10;

class ShaderEditorEngineTest : public testing::Test {
protected:
    TTempFolder Folder;
    TEngine Engine;
    std::vector<std::string> Log;
    std::unique_ptr<TNativePreviewWidget> Preview;
    std::unique_ptr<TShaderEditorForm> Form;

    void SetUp() override
    {
        setenv("INTROFORGER_AUDIO_DEVICE", "none", 1);
        setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
        std::filesystem::create_directories(Folder / "tmp");
        setenv("TMPDIR", (Folder / "tmp").c_str(), 1);

        Engine.SetProgramPath(std::string(INTROFORGER_PROGRAM_DIR) + "/");
        Engine.SetOnAddProcessOutputLine([this](const std::string& ALine, int32_t) { Log.push_back(ALine); });
        ASSERT_TRUE(Engine.NewProject("4k_intro"));
        Engine.RebuildDLLs();
        ASSERT_TRUE(std::filesystem::exists(Engine.GetProjectDirectory() + VisualsTestingLibraryFileName()))
            << testing::PrintToString(Log);

        Preview = std::make_unique<TNativePreviewWidget>(640, 360);
        Preview->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Preview.get()));
        Engine.SetVisualsWindowHandle(static_cast<uintptr_t>(Preview->winId()));

        Form = std::make_unique<TShaderEditorForm>(Engine);
        Engine.SetOnShaderErrors([this](TEngine&, const std::string& AFileName, const TShaderMessages& AMessages) {
            Form->ShaderRecompiled();
            Form->ShowErrorsOnLines(AFileName, AMessages);
        });
        Form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
        Form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
    }

    void TearDown() override
    {
        Engine.StopAndUnloadDLLs();
        unsetenv("TMPDIR");
    }

    QsciScintilla* Editor() const { return Form->findChild<QsciScintilla*>("UnprocessedTextMemo"); }
    int MarkedErrorLine() const
    {
        return Editor()->markerFindNext(0, 1 << ERROR_LINE_MARKER) + 1;
    }

    // Replaces AOld by ANew in the editor as a user would (select and type) and saves with Ctrl+S.
    void EditAndSave(const QString& AOld, const QString& ANew)
    {
        const int at = Editor()->text().indexOf(AOld);
        ASSERT_GE(at, 0) << AOld.toStdString();
        Editor()->setFocus();
        Editor()->SendScintilla(QsciScintillaBase::SCI_SETSEL, static_cast<unsigned long>(at),
                                static_cast<long>(at + AOld.size()));
        QTest::keyClicks(Editor(), ANew);
        Log.clear();
        QTest::keyClick(Editor(), Qt::Key_S, Qt::ControlModifier);
    }
};

TEST_F(ShaderEditorEngineTest, SavingRecompilesAndTheErrorsComeBackOntoTheirLinesPausedAndPlaying)
{
    ASSERT_TRUE(Engine.Play(0));
    Engine.Stop(); // paused: the engine draws the new shader's frame itself
    Form->SetFilePath(Engine.GetProjectDirectory() + Engine.GetShaderSourceFileName());
    Engine.CheckShaderChanged(); // the engine takes up the loaded name at its first poll
    const int line = 1 + Editor()->text().left(Editor()->text().indexOf("float bar =")).count('\n');

    EditAndSave("float bar = floor(time / 4.0);", "float bar = floor(time / 4.0) + nowhere;");
    EXPECT_THAT(Log, Contains(StartsWith("Error. Something happened when reloading shader: ")));
    EXPECT_EQ(MarkedErrorLine(), line);
    EXPECT_THAT(Form->GetErrorTextForLine(line), HasSubstr("0:" + std::to_string(line) + "("));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return Form->findChild<QLabel*>("ErrorOnLineLabel")->text().contains("error"); }, 2000));
    EXPECT_FALSE(Engine.CheckShaderChanged()) << "the engine's own poll does not reload the same save again";

    EditAndSave("float bar = floor(time / 4.0) + nowhere;", "float bar = floor(time / 2.0);");
    EXPECT_THAT(Log, Contains("Success! Shader reloaded without any warnings."));
    EXPECT_EQ(MarkedErrorLine(), 0);

    // While playing, the run thread draws the next frames with the new shader itself.
    ASSERT_TRUE(Engine.Play(Engine.GetCurrentAudioPosition()));
    EditAndSave("float bar = floor(time / 2.0);", "float bar = floor(time / 2.0) + nowhere;");
    EXPECT_EQ(MarkedErrorLine(), line);
    EditAndSave("float bar = floor(time / 2.0) + nowhere;", "float bar = floor(time / 4.0);");
    EXPECT_THAT(Log, Contains("Success! Shader reloaded without any warnings."));
    EXPECT_EQ(MarkedErrorLine(), 0);
    EXPECT_TRUE(Engine.GetRunning());
}

} // namespace
