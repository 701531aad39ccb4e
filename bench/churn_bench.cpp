// Realtime churn benchmark: the CPU the client spends while its push server misbehaves. A
// signed-in terminal's chat realtime bridge (real services, real timers) runs against the local
// desk for N seconds in each of three modes, one after the other:
//  - baseline: a healthy connection, idle;
//  - the desk accepts every WebSocket connection and drops it at once;
//  - the desk answers every channel authorisation with 403 (its connections stay up).
// For each mode it prints the client's CPU time (this process; the desk is a child process and is
// not counted) as % of one core, the connection attempts and the authorisation requests.
// Usage (from the build folder):
//   ../tests/support/isolated.sh /tmp/kestrava-churn bench/churn_bench [seconds per mode (300)]
#include "DeskFixture.h"
#include "SignedInBench.h"
#include "app/Services.h"
#include "app/SessionWiring.h"
#include "core/AppContainer.h"
#include "features/auth/data/AuthRepository.h"
#include "features/chat/ChatRepository.h"
#include "features/chat/realtime/ChatRealtime.h"
#include "platform/TerminalConfig.h"
#include "support/Await.h"

#include <QDir>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>
#include <cstdio>
#include <ctime>

namespace {

double cpuSeconds()
{
    timespec spent{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &spent);
    return double(spent.tv_sec) + double(spent.tv_nsec) / 1e9;
}

/// Lets the event loop run for `seconds`.
void runFor(int seconds)
{
    QEventLoop loop;
    QTimer::singleShot(std::chrono::seconds(seconds), &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 300;

    SignedInBench rig;
    DeskFixture &desk = rig.desk;
    AppContainer &container = rig.container;
    const Session &session = rig.session;
    const QString token = rig.token;

    ChatRealtime::Options options;
    options.serverBase = QUrl(desk.baseUrl());
    ChatRealtimeHooks hooks = SessionWiring::realtimeHooks(container);
    hooks.notify = nullptr;
    ChatRealtime bridge(session, std::move(hooks), options);
    int attempts = 0;
    QObject::connect(&bridge, &ChatRealtime::statusChanged, [&attempts](RealtimeStatus status) {
        if (status == RealtimeStatus::connecting)
            ++attempts;
    });
    runFor(2);

    struct Mode
    {
        const char *name;
        Json churn;
    };
    const Mode modes[] = {
        {"baseline, connected and idle", Json{{"drop_connections", false}, {"refuse_auth", false}}},
        {"every connection dropped", Json{{"drop_connections", true}, {"refuse_auth", false}}},
        {"every authorisation refused", Json{{"drop_connections", false}, {"refuse_auth", true}}},
    };
    double baseline = 0;
    for (const Mode &mode : modes) {
        desk.admin("POST", "/admin/realtime/churn", mode.churn);
        desk.admin("DELETE", "/admin/requests");
        // Each mode starts from a fresh connection, as after a server restart.
        desk.admin("POST", "/admin/realtime/drop", Json::object());
        attempts = 0;
        const double before = cpuSeconds();
        runFor(seconds);
        const double spent = cpuSeconds() - before;
        const int authorisations =
            int(desk.admin("GET", "/admin/requests?path=/api/v1/broadcasting/auth").size());
        const double percent = spent / seconds * 100.0;
        if (baseline == 0)
            baseline = percent;
        std::printf("%s: %d s, cpu %.3f s = %.3f %% of one core, connection attempts %d, "
                    "authorisations %d\n",
                    mode.name, seconds, spent, percent, attempts, authorisations);
        std::fflush(stdout);
    }
    bridge.dispose();
    return 0;
}
