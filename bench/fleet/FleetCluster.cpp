/*
 * Measures how a fleet survives the loss of one of two push nodes. It starts the cluster, the API
 * and the worker processes, checks that one message through the first node reaches the registers,
 * then kills the second node while messages keep going out. FleetRun gathers the workers' reports
 * during the waits, which keep the event loop running. The closing figures compare those reports
 * with the list of what was sent.
 */
#include "FleetCluster.h"

#include "FleetApi.h"
#include "FleetRegister.h"
#include "FleetRun.h"
#include "FleetStats.h"
#include "PushCluster.h"
#include "PushTrigger.h"
#include "core/realtime/ReconnectBackoff.h"

#include <QDateTime>
#include <QTest>
#include <QTimer>
#include <cstdio>

namespace {

qint64 now()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// Which register was sent which number, kept so that its arrival can be looked up in FleetRun
// later.
struct Sent
{
    int index;
    int seq;
};

/// Stores a message for the register at the API and pushes it through `node`, as the vendor's
/// server does when support writes.
Sent send(FleetApi &api, PushTrigger &node, int index)
{
    const QString terminal = FleetRegister::terminalOf(index);
    // Stored before it is pushed, so a register whose connection is down can still fetch it with
    // its catch-up sync.
    const int seq = api.addMessage(terminal);
    node.trigger(QStringLiteral("private-terminal.") + terminal, QStringLiteral("FleetMessage"),
                 QJsonObject{{"seq", seq}});
    return {index, seq};
}

/// Whether every planned delay lay within the back-off of its attempt: at least its doubling
/// base, below that base with the widest jitter on top.
bool withinBackoff(const QList<qint64> &delays)
{
    const ReconnectBackoff backoff;
    // The position in the list serves as the attempt number, so the delays must be in the order
    // planned, starting with the first attempt. An empty list passes.
    for (int attempt = 0; attempt < delays.size(); ++attempt) {
        const qint64 base = backoff.base(attempt).count();
        const qint64 widest = base + backoff.jitterBound(attempt, true).count();
        if (delays[attempt] < base || delays[attempt] >= widest)
            return false;
    }
    return true;
}

} // namespace

void runFleetCluster(int registers, int workers)
{
    const QString missing = PushCluster::missing();
    if (!missing.isEmpty()) {
        std::printf("cluster: %s\n", qPrintable(missing));
        return;
    }
    PushCluster cluster;
    if (!cluster.start()) {
        std::printf("cluster: did not start\n%s\n", cluster.output().constData());
        return;
    }
    const SoketiServer::App app = cluster.node(0).app;
    FleetApi api(app.key, app.secret);
    api.listen();
    FleetRun::Setup setup;
    setup.push = QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(cluster.port()));
    setup.api = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(api.port()));
    setup.appKey = app.key;
    setup.registers = registers;
    setup.workers = workers;
    // Declared after the cluster and the API, so it is destroyed before them: on an early return
    // its destructor stops the workers while both still exist.
    FleetRun run(setup);
    if (!run.start(600'000)) {
        std::printf("cluster: only %lld of %d registers came up\n", qlonglong(run.ups().size()),
                    registers);
        return;
    }

    // One message to every register, through the first node only.
    PushTrigger throughA(cluster.node(0).port(), app);
    QList<Sent> first;
    for (int index = 0; index < registers; ++index)
        first.append(send(api, throughA, index));
    // Counts a message as received whether it came pushed or by a sync.
    const auto countReceived = [&run](const QList<Sent> &sent) {
        return std::count_if(sent.begin(), sent.end(),
                             [&](const Sent &one) { return run.received(one.index, one.seq); });
    };
    (void)QTest::qWaitFor([&] { return countReceived(first) == first.size(); }, 60'000);
    const qsizetype reachedBefore = countReceived(first);

    // The second node killed: its connections are cut without a word. Meanwhile support writes
    // to every register once, evenly over 20 s, through the survivor.
    const qint64 killed = now();
    // Marked before the kill so that no loss can precede the mark. It also forgets the ups of the
    // start, so an entry in ups() below means a reconnect.
    run.markSince(killed);
    cluster.node(1).kill();
    QList<Sent> meanwhile;
    int next = 0;
    QTimer writer;
    // Rounded up so that 200 ticks of 100 ms are enough: 10000 registers give 50 a tick, while 250
    // give 2 and are done after 125 ticks.
    const int perTick = std::max(1, (registers + 199) / 200);
    QObject::connect(&writer, &QTimer::timeout, [&] {
        for (int made = 0; made < perTick && next < registers; ++made)
            meanwhile.append(send(api, throughA, next++));
        if (next >= registers)
            writer.stop();
    });
    writer.start(100);
    const auto backAgain = [&run] {
        for (auto it = run.downs().begin(); it != run.downs().end(); ++it) {
            if (!run.ups().contains(it.key()))
                return false;
        }
        return true;
    };
    (void)QTest::qWaitFor(
        [&] {
            // backAgain() holds for an empty map, so without the check on downs() the wait could
            // end before any loss was reported.
            return next >= registers && throughA.pending() == 0 && !run.downs().isEmpty() &&
                   backAgain() && countReceived(meanwhile) == meanwhile.size();
        },
        300'000);

    QList<qint64> reconnected;
    // Both extremes start at the far end of the range so that the first reconnect replaces them;
    // with no reconnect the report prints 0.0 instead.
    qint64 worstBeyond = std::numeric_limits<qint64>::min();
    qint64 soonest = std::numeric_limits<qint64>::max();
    int attempts = 0;
    int outside = 0;
    for (auto it = run.downs().begin(); it != run.downs().end(); ++it) {
        if (!run.ups().contains(it.key()))
            continue;
        const qint64 took = run.ups().value(it.key()) - it.value();
        reconnected.append(run.ups().value(it.key()));
        const QList<qint64> delays = run.scheduled().value(it.key());
        qint64 planned = 0;
        for (qint64 delay : delays)
            planned += delay;
        // What remains after the planned delays is the time spent noticing and connecting: down at
        // 1000, up at 4200 with delays of 1000 and 2000 leaves 200 ms.
        worstBeyond = std::max(worstBeyond, took - planned);
        soonest = std::min(soonest, took - planned);
        attempts = std::max(attempts, int(delays.size()));
        if (!withinBackoff(delays))
            ++outside;
    }
    qsizetype pushed = 0;
    // A message that came both ways counts as pushed, so received minus pushed is what came by the
    // sync alone.
    for (const Sent &one : std::as_const(meanwhile))
        pushed += run.pushed(one.index, one.seq) ? 1 : 0;
    const qsizetype received = countReceived(meanwhile);
    const qsizetype dropped = run.downs().size();
    // The share is of the clients dropped, not of those that returned, so the result is −1 when
    // too few came back.
    const qint64 to99 = timeToShare(reconnected, killed, dropped, 0.99);
    std::printf(
        "cluster: %d registers through HAProxy to two soketi nodes sharing Redis; an event "
        "through node A reached %lld of %d; node B killed: %lld of its %lld clients connected "
        "again through node A, 99 %% after %.1f s, all after %.1f s, at most %d attempts, %d "
        "planned a delay outside the back-off, each connected %.2f to %.2f s after its planned "
        "delays; sent meanwhile %lld (through node A, %d refused), received %lld (pushed %lld, "
        "by the catch-up sync %lld), lost %lld\n",
        registers, qlonglong(reachedBefore), registers, qlonglong(reconnected.size()),
        qlonglong(dropped), to99 < 0 ? -1.0 : double(to99) / 1000.0,
        double(timeToShare(reconnected, killed, dropped, 1.0)) / 1000.0, attempts, outside,
        reconnected.isEmpty() ? 0.0 : double(soonest) / 1000.0,
        reconnected.isEmpty() ? 0.0 : double(worstBeyond) / 1000.0, qlonglong(meanwhile.size()),
        throughA.failed(), qlonglong(received), qlonglong(pushed), qlonglong(received - pushed),
        qlonglong(meanwhile.size() - received));
    std::fflush(stdout);
    run.stop();
}
