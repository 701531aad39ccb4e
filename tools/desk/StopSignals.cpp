#include "StopSignals.h"

#include <QCoreApplication>

#ifdef _WIN32

void quitOnStopSignals(QCoreApplication &) {}

#else

#include <QSocketNotifier>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A handler may do next to nothing: it writes one byte, and the event loop, woken by the other
// end of the pair, does the quitting.
int wakePair[2] = {-1, -1};

void wakeEventLoop(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(wakePair[0], &byte, 1);
}

} // namespace

void quitOnStopSignals(QCoreApplication &app)
{
    if (wakePair[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM, 0, wakePair) != 0)
        return;
    auto *notifier = new QSocketNotifier(wakePair[1], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    struct sigaction action = {};
    action.sa_handler = wakeEventLoop;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

#endif
