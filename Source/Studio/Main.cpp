#include "Common/UFileSystem.h"
#include "UGuard.h"
#include "UMainForm.h"
#include "Platform/PlatformWindowSystem.h"

#include <QIcon>

int main(int argc, char** argv)
{
    Platform::PrepareWindowSystemForThreads();
    TStudioApplication application(argc, argv);
    application.setApplicationName(QStringLiteral("Introforger Studio"));
    // The icon lies beside the program, in the build tree as in an installed tree.
    const std::string programFolder = RunningProgramFolder();
    application.setWindowIcon(QIcon(QString::fromStdString(programFolder + "introforger-studio.png")));
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    TMainForm mainForm(programFolder, arguments);
    mainForm.show();
    return application.exec();
}
