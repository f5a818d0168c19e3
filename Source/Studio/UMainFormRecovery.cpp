// The main window's offer of recovery copies: unsaved text of the shader editor and the
// timings editor that an ended studio (a crash, a kill) left behind for the open project.

#include "UMainForm.h"

#include "Engine/UEngine.h"
#include "Model/URecoveryCopies.h"
#include "Model/UTimingsGridText.h"
#include "UShaderEditorForm.h"
#include "UTimingsAndTextsEditorForm.h"

#include <QMessageBox>
#include <QPushButton>

namespace {

enum class TRecoveryAnswer { Restore, Discard, Later };

TRecoveryAnswer AskAboutRecoveryCopy(QWidget* AParent, const TRecoveryOffer& AOffer)
{
    QMessageBox box(QMessageBox::Question, QString::fromLatin1(RECOVERY_QUESTION_TITLE),
                    QString::fromStdString(RecoveryQuestionText(AOffer)), QMessageBox::NoButton, AParent);
    box.setObjectName(QStringLiteral("RecoveryQuestionBox"));
    QPushButton* restore = box.addButton(QStringLiteral("Restore"), QMessageBox::AcceptRole);
    restore->setObjectName(QStringLiteral("RestoreRecoveryButton"));
    restore->setEnabled(AOffer.CanRestore());
    QPushButton* discard = box.addButton(QStringLiteral("Discard"), QMessageBox::DestructiveRole);
    discard->setObjectName(QStringLiteral("DiscardRecoveryButton"));
    QPushButton* later = box.addButton(QStringLiteral("Decide later"), QMessageBox::RejectRole);
    later->setObjectName(QStringLiteral("DecideLaterRecoveryButton"));
    box.setDefaultButton(AOffer.CanRestore() ? restore : later);
    box.setEscapeButton(later);
    box.exec();
    if (box.clickedButton() == restore)
        return TRecoveryAnswer::Restore;
    if (box.clickedButton() == discard)
        return TRecoveryAnswer::Discard;
    return TRecoveryAnswer::Later;
}

} // namespace

void TMainForm::OfferRecoveryCopies()
{
    const TRecoveryStore store;
    for (const TRecoveryOffer& offer : store.FindLeftBehind(Engine().GetProjectDirectory())) {
        switch (AskAboutRecoveryCopy(this, offer)) {
        case TRecoveryAnswer::Restore:
            if (RestoreRecoveryCopy(offer))
                store.Remove(offer.CopyPath);
            break;
        case TRecoveryAnswer::Discard:
            store.Remove(offer.CopyPath);
            break;
        case TRecoveryAnswer::Later:
            break;
        }
    }
}

// The editor shows the file first, then the recovered text on top of it as unsaved
// changes, with a recovery copy of its own; only then may the left-behind copy go.
bool TMainForm::RestoreRecoveryCopy(const TRecoveryOffer& AOffer)
{
    const TRecoveryCopy& copy = AOffer.Copy;
    if (copy.Editor == TRecoveryEditor::Shader) {
        FShaderEditorForm->SetFilePath(copy.FilePath);
        FShaderEditorForm->show();
        FShaderEditorForm->raise();
        FShaderEditorForm->RestoreRecoveredText(copy.Text);
        return FShaderEditorForm->GetRecoveryCopyPath().has_value();
    }
    const std::optional<std::vector<TTimingsGridRow>> rows = ParseTimingsGridText(copy.Text);
    if (!rows)
        return false; // a copy that does not parse is never offered
    FTimingsAndTextsEditorForm->SetFilePath(copy.FilePath);
    FTimingsAndTextsEditorForm->SetEngine(FEngineInstance.get());
    FTimingsAndTextsEditorForm->show();
    FTimingsAndTextsEditorForm->raise();
    FTimingsAndTextsEditorForm->RestoreRecoveredRows(*rows);
    return FTimingsAndTextsEditorForm->GetRecoveryCopyPath().has_value();
}
