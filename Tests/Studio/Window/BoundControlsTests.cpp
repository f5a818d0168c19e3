/*
 * Tests the form base class that ties controls to configuration and project variables, using a
 * small form with a few bound controls. The fixture copies the template project, loads it into an
 * engine, makes Minified.config active and hands the engine to the form. A refresh goes from the
 * stored variables to the controls, and the form's overrides say which variable belongs to which
 * control. Saves go the other way, into the active configuration or the project. The form also
 * counts rebuild requests and can throw during a refresh, so that both effects can be checked.
 */
#include "Engine/UEngine.h"
#include "Engine/UVariableNames.h"
#include "Support/UStudioTestProject.h"
#include "UFormWithControlsRepresentingVariables.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// A window with one control of each kind, bound to variables of the template's configurations,
// and one project-bound check box. Its refresh can be told to fail half-way.
class TBoundTestForm : public TFormWithControlsRepresentingVariables {
public:
    // The base class is complete before these initializers run, so the form can already serve as
    // parent, and it deletes the controls with itself.
    QLineEdit* LoopEndEdit = new QLineEdit(this);
    QLineEdit* ExeNameEdit = new QLineEdit(this);
    QCheckBox* MipMapCheckBox = new QCheckBox("Mipmaps", this);
    QComboBox* TimeBaseComboBox = new QComboBox(this);
    QCheckBox* KeepAudioCheckBox = new QCheckBox("Keep audio", this);
    // Counts the calls that asked for a rebuild. It only grows, so a test sets it to 0 before the
    // step it measures.
    int RebuildRequests = 0;
    // When set, RefreshAllAttributes throws after the controls were refreshed but while
    // mass-updating is still on.
    bool FailRefresh = false;

    TBoundTestForm()
    {
        auto* layout = new QVBoxLayout(this);
        for (QWidget* control : {static_cast<QWidget*>(LoopEndEdit), static_cast<QWidget*>(ExeNameEdit),
                                 static_cast<QWidget*>(MipMapCheckBox), static_cast<QWidget*>(TimeBaseComboBox),
                                 static_cast<QWidget*>(KeepAudioCheckBox)})
            layout->addWidget(control);
    }

    // An empty name means that the control has no configuration variable. KeepAudioCheckBox ends
    // there, since its variable belongs to the project.
    std::string GetConfigVariableNameForControl(QWidget* AControl) override
    {
        if (AControl == LoopEndEdit)
            return CV_LOOP_END;
        if (AControl == ExeNameEdit)
            return CV_OUTPUT_EXE_NAME;
        if (AControl == MipMapCheckBox)
            return CV_USE_MIPMAP;
        if (AControl == TimeBaseComboBox)
            return CV_TIME_BASE;
        return "";
    }
    std::string GetProjectVariableNameForControl(QWidget* AControl) override
    {
        return AControl == KeepAudioCheckBox ? PREFS_KEEP_AUDIO : "";
    }
    void SetAutoRebuildNeeded(bool AValue) override { RebuildRequests += AValue ? 1 : 0; }
    void RefreshAllAttributes(QObject*) override
    {
        // A refresh requested during a refresh returns here and does not start over.
        if (FMassUpdating)
            return;
        // The scope object ends mass-updating on every way out, including the exception below.
        TMassUpdatingScope massUpdating(FMassUpdating);
        RefreshAllStoredAttributesOfChildControls(this);
        if (FailRefresh)
            throw std::runtime_error("refresh failed");
    }
};

class BoundControlsTest : public testing::Test {
protected:
    BoundControlsTest()
    {
        Engine.SetProgramPath(TStudioTestProject::ProgramDir());
        // A constructor cannot use the fatal ASSERT macros, so a failed load is recorded and
        // construction goes on.
        EXPECT_TRUE(Engine.LoadProject(Project.ProjectFile()));
        Engine.SetActiveConfig("Minified.config");
        Form.SetEngine(&Engine);
    }
    // Members are destroyed in reverse order: the form, which was given the engine's address, then
    // the engine, then the project folder.
    TStudioTestProject Project;
    TEngine Engine;
    TBoundTestForm Form;
};

TEST_F(BoundControlsTest, OwnValuesAreBoldAndInheritedOnesItalicPlaceholdersOnTheDarkShade) {
    Form.RefreshAllAttributes(nullptr);

    EXPECT_EQ(Form.LoopEndEdit->text(), "");
    // The placeholder joins the inherited value with the configuration that defines it: 16, from
    // Main.config.
    EXPECT_EQ(Form.LoopEndEdit->placeholderText(), "16 (Main.config)");
    EXPECT_TRUE(Form.LoopEndEdit->font().italic());
    EXPECT_FALSE(Form.LoopEndEdit->font().bold());

    EXPECT_EQ(Form.ExeNameEdit->text(), "intro_compressed");
    EXPECT_TRUE(Form.ExeNameEdit->font().bold());
    EXPECT_FALSE(Form.ExeNameEdit->font().italic());

    EXPECT_FALSE(Form.MipMapCheckBox->isChecked());
    // A check box has no placeholder, so the background is what marks its state as inherited.
    EXPECT_TRUE(HasInheritedBackground(Form.MipMapCheckBox));

    // After a refresh the box holds just the entry it shows; here that is the inherited value with
    // its source.
    EXPECT_EQ(Form.TimeBaseComboBox->count(), 1);
    EXPECT_EQ(Form.TimeBaseComboBox->currentText(), "beats (Main.config)");
    EXPECT_TRUE(Form.TimeBaseComboBox->font().italic());
    EXPECT_TRUE(HasInheritedBackground(Form.TimeBaseComboBox));

    // A change is what the control shows as text or checked state: the EXE name and the time
    // base changed; the empty inherited loop end and the unchecked box did not.
    EXPECT_EQ(Form.RebuildRequests, 2);

    // In the root configuration the same variables are own values on the default background.
    Engine.SetActiveConfig("Main.config");
    Form.RebuildRequests = 0;
    Form.RefreshAllAttributes(nullptr);
    EXPECT_EQ(Form.LoopEndEdit->text(), "16");
    EXPECT_TRUE(Form.LoopEndEdit->font().bold());
    EXPECT_FALSE(HasInheritedBackground(Form.MipMapCheckBox));
    EXPECT_EQ(Form.TimeBaseComboBox->currentText(), "beats");
    EXPECT_TRUE(Form.TimeBaseComboBox->font().bold());
    EXPECT_FALSE(HasInheritedBackground(Form.TimeBaseComboBox));
    EXPECT_GT(Form.RebuildRequests, 0);

    // A refresh that changes nothing asks for nothing.
    Form.RebuildRequests = 0;
    Form.RefreshAllAttributes(nullptr);
    EXPECT_EQ(Form.RebuildRequests, 0);
}

TEST_F(BoundControlsTest, SavesGoToTheActiveConfigOrTheProjectAndAreIgnoredWhileRefreshing) {
    EXPECT_TRUE(Form.SaveControlToConfig(Form.LoopEndEdit, "32"));
    EXPECT_NE(Project.Read("Minified.config").find("LOOP_END=32"), std::string::npos);
    // The parent must stay untouched, since a value saved there would also reach its other
    // children.
    EXPECT_EQ(Project.Read("Main.config").find("LOOP_END=32"), std::string::npos);

    EXPECT_TRUE(Form.SaveControlToProject(Form.KeepAudioCheckBox, "1"));
    EXPECT_EQ(Engine.GetProjectVariableValue(PREFS_KEEP_AUDIO), "1");

    // Unbound controls are neither saved nor shown.
    QLineEdit unbound(&Form);
    EXPECT_FALSE(Form.SaveControlToConfig(&unbound, "x"));
    // LoopEndEdit has a configuration variable but no project variable, so saving it to the
    // project is refused.
    EXPECT_FALSE(Form.SaveControlToProject(Form.LoopEndEdit, "x"));
    EXPECT_FALSE(Form.GetConfigVariableValueToControl(&unbound));

    // A refresh that fails half-way still ends mass-updating, so later edits are saved.
    Form.FailRefresh = true;
    EXPECT_THROW(Form.RefreshAllAttributes(nullptr), std::runtime_error);
    EXPECT_FALSE(Form.GetMassUpdating());
    EXPECT_TRUE(Form.SaveControlToConfig(Form.LoopEndEdit, "48"));
    EXPECT_EQ(Engine.GetEffectiveVariableValueInActiveConfig(CV_LOOP_END), "48");
}

TEST_F(BoundControlsTest, ClearingAnOwnValueThatAParentDefinesShowsTheInheritedValueAgain) {
    Form.RefreshAllAttributes(nullptr);
    // QLineEdit::setText moves the caret to the end, which would be 2 for "24". Finding it at 0
    // afterwards shows that the change put it back.
    Form.LoopEndEdit->setCursorPosition(0);
    Form.ChangeEditValueAndSaveToConfigAndRefresh(Form.LoopEndEdit, "24");
    EXPECT_EQ(Form.LoopEndEdit->text(), "24");
    EXPECT_TRUE(Form.LoopEndEdit->font().bold());
    EXPECT_EQ(Form.LoopEndEdit->cursorPosition(), 0);

    Form.ChangeEditValueAndSaveToConfigAndRefresh(Form.LoopEndEdit, "");
    EXPECT_EQ(Form.LoopEndEdit->text(), "");
    EXPECT_EQ(Form.LoopEndEdit->placeholderText(), "16 (Main.config)");
    // Clearing removes the assignment and does not store an empty one, which would hide the
    // parent's value.
    EXPECT_EQ(Project.Read("Minified.config").find("LOOP_END"), std::string::npos);
}

} // namespace
