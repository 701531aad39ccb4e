#include "app/AppMain.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
#ifdef KESTRAVA_PRODUCT_VERSION
    // Stands in for the Windows version block, which the application reads at start-up.
    QCoreApplication::setApplicationVersion(QStringLiteral(KESTRAVA_PRODUCT_VERSION));
#endif
    return appMain(argc, argv);
}
