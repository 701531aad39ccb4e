#include "app/AppMain.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    // Stands for the version block of the Windows executable: the library reads it at start-up.
    QCoreApplication::setApplicationVersion(QStringLiteral(KESTRAVA_PRODUCT_VERSION));
    return appMain(argc, argv);
}
