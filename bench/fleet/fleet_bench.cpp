// The fleet through a push server restart: many registers (the client's own realtime bridge, with
// its socket, channel authorisation and catch-up trigger, a few thousand per worker process)
// against soketi, and a small HTTP stand-in for the vendor's API that signs the channels, answers
// the catch-up syncs and notes when each request came. soketi is restarted as an operator does
// (SIGTERM, then started again); the run reports the peak second's share of the reconnections, of
// the channel authorisations and of the catch-up syncs, the time until 99 % are connected again,
// and the client's CPU per connection. One register behind a relay of its own has its network
// blink for 3 s: how soon it is connected again and caught up. All of it twice: with the client's
// rules, and with the old ones (a quarter of jitter for every loss, catch-ups within 10 s) as the
// baseline of the same run.
// Usage (from the build folder):
//   ../tests/support/isolated.sh /tmp/kestrava-fleet bench/fleet_bench [REGISTERS (10000)] [WORKERS
//   (4)]
//   ../tests/support/isolated.sh /tmp/kestrava-cluster bench/fleet_bench --cluster [REGISTERS
//   (2000)] [WORKERS (2)]
#include "FleetApi.h"
#include "FleetCluster.h"
#include "FleetRun.h"
#include "FleetStats.h"
#include "FleetWorker.h"
#include "SoketiServer.h"
#include "core/AppLog.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QTest>
#include <cstdio>

namespace {

qint64 now()
{
    return QDateTime::currentMSecsSinceEpoch();
}

QList<qint64> since(const QList<qint64> &times, qint64 start)
{
    QList<qint64> found;
    for (qint64 at : times) {
        if (at >= start)
            found.append(at);
    }
    return found;
}

int runWorker(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    AppLog::init();
    const QStringList arguments = app.arguments();
    FleetWorker::Setup setup;
    setup.first = arguments.value(2).toInt();
    setup.count = arguments.value(3).toInt();
    setup.push = QUrl(arguments.value(4));
    setup.api = QUrl(arguments.value(5));
    setup.appKey = arguments.value(6);
    setup.today = arguments.contains(QStringLiteral("--today"));
    setup.blink = arguments.contains(QStringLiteral("--blink"));
    FleetWorker worker(setup);
    if (!worker.start())
        return 1;
    return app.exec();
}

/// One run with one set of rules: the fleet up, idle, a blink, the restart.
void restart(const char *rules, bool today, int registers, int workers)
{
    SoketiServer soketi;
    if (!soketi.start()) {
        std::printf("restart, %s: soketi did not start\n", rules);
        return;
    }
    FleetApi api(soketi.app.key, soketi.app.secret);
    api.listen();
    FleetRun::Setup setup;
    setup.push = QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(soketi.port()));
    setup.api = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(api.port()));
    setup.appKey = soketi.app.key;
    setup.registers = registers;
    setup.workers = workers;
    setup.today = today;
    setup.blinker = true;
    FleetRun run(setup);
    const qint64 started = now();
    if (!run.start(600'000)) {
        std::printf("restart, %s: only %lld of %d registers came up\n", rules,
                    qlonglong(run.ups().size()), registers);
        return;
    }
    std::fprintf(stderr, "  %s: %d registers up in %.1f s\n", rules, registers,
                 double(now() - started) / 1000.0);

    const double idleBefore = run.cpuSeconds();
    const qint64 idleFrom = now();
    QTest::qWait(20'000);
    const double idleCpu = run.cpuSeconds() - idleBefore;
    const double idleMs = double(now() - idleFrom);

    qint64 worstUp = 0;
    qint64 worstCaught = 0;
    int blinks = 0;
    for (int round = 0; round < 3; ++round) {
        if (const auto blink = run.blink(3000)) {
            worstUp = std::max(worstUp, blink->up - blink->back);
            worstCaught = std::max(worstCaught, blink->caught - blink->back);
            ++blinks;
        }
    }

    const qint64 t0 = now();
    run.markSince(t0);
    const double cpuBefore = run.cpuSeconds();
    soketi.stop();
    const qint64 down = now();
    soketi.start();
    const qint64 back = now();
    (void)QTest::qWaitFor(
        [&] {
            return run.ups().size() >= registers + 1 &&
                   since(api.syncs(), t0).size() >= qsizetype(registers);
        },
        400'000);
    const double cpu = run.cpuSeconds() - cpuBefore;

    QList<qint64> ups;
    for (auto it = run.ups().begin(); it != run.ups().end(); ++it) {
        if (it.key() != FleetRun::blinkerIndex)
            ups.append(it.value());
    }
    const QList<qint64> authorisations = since(api.authorisations(), t0);
    const QList<qint64> syncs = since(api.syncs(), t0);
    const qint64 to99 = timeToShare(ups, t0, registers, 0.99);
    // The times themselves, ms after the restart, for a closer look (in the current folder).
    const auto keep = [&](const char *what, QList<qint64> times) {
        std::sort(times.begin(), times.end());
        QFile file(QStringLiteral("restart-%1-%2.txt").arg(rules, what));
        if (!file.open(QIODevice::WriteOnly))
            return;
        for (qint64 at : times)
            file.write(QByteArray::number(at - t0) + '\n');
    };
    keep("reconnections", ups);
    keep("authorisations", authorisations);
    keep("syncs", syncs);
    std::printf("restart, %s: %d connections; soketi down %.1f s (stopped after %.1f s, up again "
                "after %.1f s); connected again %lld, 99 %% after %.1f s, all after %.1f s; peak "
                "second: reconnections %.1f %%, authorisations %.1f %% (of %lld), catch-up syncs "
                "%.1f %% (of %lld); client CPU %.2f ms per connection through the restart, %.2f "
                "us per idle connection per second\n",
                rules, registers, double(back - t0) / 1000.0, double(down - t0) / 1000.0,
                double(back - t0) / 1000.0, qlonglong(ups.size()),
                to99 < 0 ? -1.0 : double(to99) / 1000.0,
                double(timeToShare(ups, t0, registers, 1.0)) / 1000.0, 100.0 * peakSecondShare(ups),
                100.0 * peakSecondShare(authorisations), qlonglong(authorisations.size()),
                100.0 * peakSecondShare(syncs), qlonglong(syncs.size()), 1000.0 * cpu / registers,
                1e6 * idleCpu / registers / (idleMs / 1000.0));
    std::printf("blink 3 s, %s: connected again %.2f s after the network came back, caught up "
                "%.2f s after it (worst of %d)\n",
                rules, double(worstUp) / 1000.0, double(worstCaught) / 1000.0, blinks);
    std::fflush(stdout);
    run.stop();
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--worker") == 0)
        return runWorker(argc, argv);
    QCoreApplication app(argc, argv);
    AppLog::init();
    const QString missing = SoketiServer::missing();
    if (!missing.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(missing));
        return 1;
    }
    if (argc > 1 && qstrcmp(argv[1], "--cluster") == 0) {
        runFleetCluster(argc > 2 ? std::max(1, atoi(argv[2])) : 2000,
                        argc > 3 ? std::max(1, atoi(argv[3])) : 2);
        return 0;
    }
    const int registers = argc > 1 ? std::max(1, atoi(argv[1])) : 10000;
    const int workers = argc > 2 ? std::max(1, atoi(argv[2])) : 4;
    restart("ours", false, registers, workers);
    restart("today", true, registers, workers);
    return 0;
}
