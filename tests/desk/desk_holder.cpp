// Starts the desk through the tests' fixture, prints the desk's process id and waits to be
// killed, so that a test can see what becomes of the desk of a test that dies.
#include "DeskFixture.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    DeskFixture desk;
    std::printf("%lld\n", static_cast<long long>(desk.processId()));
    std::fflush(stdout);
    return app.exec();
}
