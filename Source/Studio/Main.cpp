#include "UGuard.h"
#include "UMainForm.h"
#include "UWindowSystemThreads.h"

#include <QIcon>

int main(int argc, char** argv)
{
    InitWindowSystemThreads();
    TStudioApplication application(argc, argv);
    application.setApplicationName(QStringLiteral("Introforger Studio"));
    // The icon lies beside the program, in the build tree as in an installed tree.
    application.setWindowIcon(QIcon(QCoreApplication::applicationDirPath() + "/introforger-studio.png"));
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    TMainForm mainForm(QCoreApplication::applicationDirPath().toStdString(), arguments);
    mainForm.show();
    return application.exec();
}
