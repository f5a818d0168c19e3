#pragma once

#include <QWidget>

#include <functional>
#include <string>

class QLineEdit;
class TEngine;

// Base of the windows whose controls stand for variables of the active configuration or of
// the project file. A subclass names the variable of each control; this class shows the
// effective value in the control (own value bold, inherited value as an italic placeholder
// "value (file)", inherited check boxes and combo boxes on the palette's dark shade) and
// writes the user's edits back through the engine.
//
// Showing a value fires the control's change signal, whose handler asks to save it again.
// FMassUpdating breaks that loop: a full refresh sets it for its whole run (through
// TMassUpdatingScope) and every save request is ignored while it is set.
class TFormWithControlsRepresentingVariables : public QWidget {
    Q_OBJECT
public:
    explicit TFormWithControlsRepresentingVariables(QWidget* AParent = nullptr, Qt::WindowFlags AFlags = {});

    // The engine is not owned.
    void SetEngine(TEngine* AValue);
    TEngine* GetEngine() const { return FEngine; }
    bool GetMassUpdating() const { return FMassUpdating; }

    // The configuration variable the control stands for, or empty.
    virtual std::string GetConfigVariableNameForControl(QWidget* AControl) = 0;
    // Shows the control's configuration variable; true when some configuration in the chain
    // defines it.
    virtual bool GetConfigVariableValueToControl(QWidget* AControl);
    // The project variable the control stands for, or empty.
    virtual std::string GetProjectVariableNameForControl(QWidget* AControl) = 0;
    // Shows the control's project variable; true when the control is bound to one.
    virtual bool GetProjectVariableValueToControl(QWidget* AControl);
    // Shows a value in a line edit (file-name edits included), check box or combo box.
    // True when what the control shows changed; false for other kinds of control.
    virtual bool SetVariableValueToControl(QWidget* AControl, const std::string& AVariableValue,
                                           bool AIsInheritedValue, const std::string& AScriptName);
    // A change that affects the testing libraries happened (or, with false, was dealt with).
    virtual void SetAutoRebuildNeeded(bool AValue) = 0;
    // Shows everything the window shows, read back from the engine.
    virtual void RefreshAllAttributes(QObject* ASender) = 0;
    // Shows every bound control inside AParent, depth first in creation order; a control
    // bound to both kinds of variable shows its configuration value.
    virtual void RefreshAllStoredAttributesOfChildControls(QWidget* AParent);
    // Saves an edit's new value and refreshes the window, keeping the caret where it was; the
    // edit then shows the value as stored.
    virtual void ChangeEditValueAndSaveToConfigAndRefresh(QLineEdit* AEdit, const std::string& ANewValue);
    // Writes the control's configuration variable into the active configuration; false while
    // mass-updating or for an unbound control. When the engine refuses the value (or cannot
    // write the file) the control shows the stored value again and the error passes on.
    virtual bool SaveControlToConfig(QWidget* AControl, const std::string& ANewValue);
    // Writes the control's project variable; false while mass-updating or for an unbound control.
    virtual bool SaveControlToProject(QWidget* AControl, const std::string& ANewValue);

protected:
    // Runs AShow (which puts the stored value into the control) without the control's
    // signals and without letting a second error out.
    void ShowStoredValueAgain(QWidget* AControl, const std::function<void()>& AShow);
    // Sets FMassUpdating for its lifetime and restores the previous value on every path,
    // also when an error passes through.
    class TMassUpdatingScope {
    public:
        explicit TMassUpdatingScope(bool& AFlag) : FFlag(AFlag), FPrevious(AFlag) { FFlag = true; }
        ~TMassUpdatingScope() { FFlag = FPrevious; }
        TMassUpdatingScope(const TMassUpdatingScope&) = delete;
        TMassUpdatingScope& operator=(const TMassUpdatingScope&) = delete;

    private:
        bool& FFlag;
        bool FPrevious;
    };

    TEngine* FEngine = nullptr;
    bool FMassUpdating = false;
};

// Marks a control as showing an inherited value (the palette's dark shade as background) or
// resets it to the platform's default background.
void SetInheritedBackground(QWidget* AControl, bool AInherited);
// True while the control shows the inherited background.
bool HasInheritedBackground(const QWidget* AControl);
