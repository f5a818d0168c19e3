#include "UGuard.h"
#include "UWindowSystemThreads.h"

int main(int argc, char** argv) {
    InitWindowSystemThreads();
    TStudioApplication application(argc, argv);
    application.setApplicationName(QStringLiteral("Introforger Studio"));
    return 0;
}
