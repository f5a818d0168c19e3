/*
 * Moves values between the engine's variables and the controls that stand for them. On the way in,
 * a refresh walks the child controls, asks the subclass for each one's variable name, reads the
 * value from the engine and shows it in the way its kind of control needs; a value that changes
 * the control asks for a rebuild. On the way out, a save goes through the engine unless a mass
 * update runs, and a refused write puts the stored value back before the error passes on.
 */
#include "UFormWithControlsRepresentingVariables.h"

#include <QSignalBlocker>

#include "Engine/UConfig.h"
#include "Engine/UEngine.h"
#include "Common/UFileSystem.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QVariant>

#include <algorithm>

namespace {

// The placeholder an edit was given by its window, shown again whenever the edit holds an
// own value (an inherited value replaces it with "value (file)").
constexpr const char* DESIGNED_PLACEHOLDER = "introforgerDesignedPlaceholder";

QString ToQString(const std::string& AText)
{
    return QString::fromUtf8(AText.data(), static_cast<qsizetype>(AText.size()));
}

void SetFontStyle(QWidget* AControl, bool AInherited)
{
    QFont font = AControl->font();
    font.setBold(!AInherited);
    font.setItalic(AInherited);
    AControl->setFont(font);
}

// An own value becomes the edit's text. An inherited one leaves the text empty and lives in the
// placeholder, so it cannot be taken for typed input: "4" from base gives the text "" and the
// placeholder "4 (base)".
bool ShowInLineEdit(QLineEdit* AEdit, const QString& AValue, bool AInherited, const QString& AScriptName)
{
    // Only the first call stores the property: a later one could find an inherited value in the
    // placeholder and keep that as the designed text.
    if (!AEdit->property(DESIGNED_PLACEHOLDER).isValid())
        AEdit->setProperty(DESIGNED_PLACEHOLDER, AEdit->placeholderText());
    const QString before = AEdit->text();
    if (AInherited) {
        AEdit->setText(QString());
        AEdit->setPlaceholderText(AValue + " (" + AScriptName + ")");
    } else {
        AEdit->setText(AValue);
        AEdit->setPlaceholderText(AEdit->property(DESIGNED_PLACEHOLDER).toString());
    }
    SetFontStyle(AEdit, AInherited);
    return AEdit->text() != before;
}

bool ShowInCheckBox(QCheckBox* ACheckBox, const QString& AValue, bool AInherited)
{
    const bool before = ACheckBox->isChecked();
    // Every value but "0" checks the box, the empty string included.
    ACheckBox->setChecked(AValue != "0");
    SetInheritedBackground(ACheckBox, AInherited);
    return ACheckBox->isChecked() != before;
}

bool ShowInComboBox(QComboBox* AComboBox, const QString& AValue, bool AInherited, const QString& AScriptName)
{
    const QString before = AComboBox->currentText();
    // The box is left with just the shown entry; TMainForm fills in the choices when the list is
    // dropped down.
    AComboBox->clear();
    AComboBox->addItem(AInherited ? AValue + " (" + AScriptName + ")" : AValue);
    AComboBox->setCurrentIndex(0);
    SetFontStyle(AComboBox, AInherited);
    SetInheritedBackground(AComboBox, AInherited);
    return AComboBox->currentText() != before;
}

} // namespace

void SetInheritedBackground(QWidget* AControl, bool AInherited)
{
    if (!AInherited) {
        AControl->setPalette(QPalette());
        AControl->setAutoFillBackground(false);
        return;
    }
    // Starts from the application's palette for this control, not from the control's own, so
    // repeated calls give the same shade.
    QPalette palette = QApplication::palette(AControl);
    const QColor dark = palette.color(QPalette::Dark);
    palette.setColor(QPalette::Window, dark);
    palette.setColor(QPalette::Button, dark);
    palette.setColor(QPalette::Base, dark);
    AControl->setPalette(palette);
    AControl->setAutoFillBackground(true);
}

bool HasInheritedBackground(const QWidget* AControl)
{
    // Both tests are needed: the fill flag alone could belong to a background of another colour.
    return AControl->autoFillBackground() &&
           AControl->palette().color(QPalette::Window) == QApplication::palette(AControl).color(QPalette::Dark);
}

TFormWithControlsRepresentingVariables::TFormWithControlsRepresentingVariables(QWidget* AParent, Qt::WindowFlags AFlags)
    : QWidget(AParent, AFlags)
{
}

void TFormWithControlsRepresentingVariables::SetEngine(TEngine* AValue)
{
    if (FEngine != AValue)
        FEngine = AValue;
}

bool TFormWithControlsRepresentingVariables::GetConfigVariableValueToControl(QWidget* AControl)
{
    const std::string name = GetConfigVariableNameForControl(AControl);
    if (name.empty() || !FEngine)
        return false;
    std::string value;
    std::string definingFile;
    FEngine->GetEffectiveVariableValueInActiveConfigEx(name, value, definingFile);
    // Without a defining file there is nothing to show; false lets a refresh try the project
    // variable next.
    if (definingFile.empty())
        return false;
    const std::string scriptName = ExtractFileName(definingFile);
    // With B active and the value found in A's file, the names differ and the value shows as
    // inherited.
    const bool inherited = scriptName != FEngine->GetActiveConfig();
    if (SetVariableValueToControl(AControl, value, inherited, scriptName))
        SetAutoRebuildNeeded(true);
    return true;
}

bool TFormWithControlsRepresentingVariables::GetProjectVariableValueToControl(QWidget* AControl)
{
    const std::string name = GetProjectVariableNameForControl(AControl);
    if (name.empty() || !FEngine)
        return false;
    if (SetVariableValueToControl(AControl, FEngine->GetProjectVariableValue(name), false, ""))
        SetAutoRebuildNeeded(true);
    return true;
}

bool TFormWithControlsRepresentingVariables::SetVariableValueToControl(QWidget* AControl,
                                                                      const std::string& AVariableValue,
                                                                      bool AIsInheritedValue,
                                                                      const std::string& AScriptName)
{
    const QString value = ToQString(AVariableValue);
    const QString scriptName = ToQString(AScriptName);
    // qobject_cast accepts subclasses too, so a specialised edit or combo box is shown like its
    // base class.
    if (auto* edit = qobject_cast<QLineEdit*>(AControl))
        return ShowInLineEdit(edit, value, AIsInheritedValue, scriptName);
    if (auto* checkBox = qobject_cast<QCheckBox*>(AControl))
        return ShowInCheckBox(checkBox, value, AIsInheritedValue);
    if (auto* comboBox = qobject_cast<QComboBox*>(AControl))
        return ShowInComboBox(comboBox, value, AIsInheritedValue, scriptName);
    return false;
}

void TFormWithControlsRepresentingVariables::RefreshAllStoredAttributesOfChildControls(QWidget* AParent)
{
    // The list is copied: showing a value may create or remove a control's inner children.
    const QObjectList children = AParent->children();
    for (QObject* child : children) {
        auto* control = qobject_cast<QWidget*>(child);
        // A child that is a window of its own, such as a dialog, is left out.
        if (!control || control->isWindow())
            continue;
        if (!control->children().isEmpty())
            RefreshAllStoredAttributesOfChildControls(control);
        if (!GetConfigVariableValueToControl(control))
            GetProjectVariableValueToControl(control);
    }
}

void TFormWithControlsRepresentingVariables::ChangeEditValueAndSaveToConfigAndRefresh(QLineEdit* AEdit,
                                                                                      const std::string& ANewValue)
{
    const int caret = AEdit->cursorPosition();
    SaveControlToConfig(AEdit, ANewValue);
    RefreshAllAttributes(AEdit);
    // The stored text may be shorter than the typed one: a caret at 5 in a text that is now 3 long
    // goes to 3.
    AEdit->setCursorPosition(std::min(caret, static_cast<int>(AEdit->text().size())));
}

void TFormWithControlsRepresentingVariables::ShowStoredValueAgain(QWidget* AControl,
                                                                  const std::function<void()>& AShow)
{
    // Without the blocker, showing the value would fire the change signal and start another save
    // from inside the failed one.
    const QSignalBlocker blocker(AControl);
    try {
        AShow();
    } catch (...) {
        // The error being reported already says what is wrong with the file.
    }
}

bool TFormWithControlsRepresentingVariables::SaveControlToConfig(QWidget* AControl, const std::string& ANewValue)
{
    // A false result means that nothing was written; a refused write is told by the exception
    // instead.
    if (FMassUpdating || !FEngine)
        return false;
    const std::string name = GetConfigVariableNameForControl(AControl);
    if (name.empty())
        return false;
    try {
        FEngine->SetVariableValueInActiveConfig(name, ANewValue);
    } catch (...) {
        // A refused value (or a file that cannot be written) leaves the stored value; the
        // control shows it again before the error is reported.
        ShowStoredValueAgain(AControl, [&] { GetConfigVariableValueToControl(AControl); });
        throw;
    }
    return true;
}

bool TFormWithControlsRepresentingVariables::SaveControlToProject(QWidget* AControl, const std::string& ANewValue)
{
    if (FMassUpdating || !FEngine)
        return false;
    const std::string name = GetProjectVariableNameForControl(AControl);
    if (name.empty())
        return false;
    try {
        FEngine->SetProjectVariableValue(name, ANewValue);
    } catch (...) {
        // ShowStoredValueAgain swallows an error of its own, so the caller gets the one that made
        // the write fail.
        ShowStoredValueAgain(AControl, [&] { GetProjectVariableValueToControl(AControl); });
        throw;
    }
    return true;
}
