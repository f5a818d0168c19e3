/*
 * Resolves the editor call through the model, starts it detached, and turns both ways of failing,
 * no program found and a start that fails, into one log line and a false result.
 */
#include "UExternalTextEditorLauncher.h"

#include "Model/UExternalTextEditor.h"

#include <QProcess>
#include <QStringList>

bool OpenFileInExternalTextEditor(const std::string& ADirectory, const std::string& AFileName, int32_t ALineNumber,
                                  const TAddProcessOutputLineEvent& ALog)
{
    const TExternalTextEditorCall call = ExternalTextEditorCall(ADirectory, AFileName, ALineNumber);
    bool started = false;
    if (!call.Program.empty()) {
        QStringList arguments;
        for (const std::string& argument : call.Arguments)
            arguments << QString::fromStdString(argument);
        started = QProcess::startDetached(QString::fromStdString(call.Program), arguments,
                                          QString::fromStdString(call.WorkFolder));
    }
    // An empty Program picks the message for a missing editor; without a log callback only the
    // result tells.
    if (!started && ALog)
        ALog(call.Program.empty() ? ExternalTextEditorMissingMessage(AFileName, ALineNumber)
                                  : "Error: could not start " + call.Program + " for " + AFileName + ".",
             0);
    return started;
}
