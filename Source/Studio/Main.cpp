#include "UGuard.h"
#include "UMainForm.h"
#include "UWindowSystemThreads.h"

int main(int argc, char** argv)
{
    InitWindowSystemThreads();
    TStudioApplication application(argc, argv);
    application.setApplicationName(QStringLiteral("Introforger Studio"));
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    TMainForm mainForm(QCoreApplication::applicationDirPath().toStdString(), arguments);
    mainForm.show();
    return application.exec();
}
