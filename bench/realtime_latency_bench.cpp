// Realtime latency benchmark. The local desk sends "MessageCreated" events, one at a time, to a
// signed-in terminal's channel; two receivers are connected in the same run:
//  - the client: the application's realtime bridge on the real services, measured up to the
//    moment the message row is stored (the bridge hands the stored reply to its notify hook);
//  - pusher-js 8 under Node (bench/realtime_latency_pusherjs.mjs), measured at its event callback.
// Each latency runs from the wall-clock time just before the bench asks the desk to send (the
// admin call) to the receiver's wall-clock time; the admin call's own round trip is printed too.
// Prints medians, p99 and the ratio client / pusher-js.
// Usage (from the build folder):
//   ../tests/support/isolated.sh /tmp/kestrava-bench bench/realtime_latency_bench [count]
#include "DeskFixture.h"
#include "SignedInBench.h"
#include "app/Services.h"
#include "core/AppContainer.h"
#include "features/auth/data/AuthRepository.h"
#include "features/chat/ChatRepository.h"
#include "features/chat/realtime/ChatRealtimeRegistry.h"
#include "platform/TerminalConfig.h"
#include "support/Await.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <vector>

namespace {

constexpr int warmUp = 20;

qint64 nowMicros()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

struct Figures
{
    double median = 0;
    double p99 = 0;
    double mean = 0;
};

Figures figuresOf(std::vector<qint64> micros)
{
    std::sort(micros.begin(), micros.end());
    Figures figures;
    const size_t n = micros.size();
    figures.median = n % 2 ? micros[n / 2] / 1000.0 : (micros[n / 2 - 1] + micros[n / 2]) / 2000.0;
    figures.p99 = micros[std::max<size_t>(1, size_t(std::ceil(0.99 * double(n)))) - 1] / 1000.0;
    double sum = 0;
    for (const qint64 value : micros)
        sum += double(value);
    figures.mean = sum / double(n) / 1000.0;
    return figures;
}

bool waitUntil(const std::function<bool()> &done, int limitMs)
{
    QDeadlineTimer deadline(limitMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 1000;

    SignedInBench rig;
    DeskFixture &desk = rig.desk;
    AppContainer &container = rig.container;
    const Session &session = rig.session;
    const QString terminalId = rig.terminalId;
    const QString token = rig.token;

    std::map<int, qint64> clientAt;
    std::map<int, qint64> pusherAt;
    static const QRegularExpression bench(QStringLiteral("^bench (\\d+)$"));
    ChatRealtimeRegistry &registry = container.get<ChatRealtimeRegistry>();
    registry.setNotify([&clientAt](QString body, QString) -> QCoro::Task<> {
        const qint64 at = nowMicros();
        const auto match = bench.match(body);
        if (match.hasMatch())
            clientAt.emplace(match.captured(1).toInt(), at);
        co_return;
    });
    const auto bridge = registry.connectionFor(session);
    const QString channel = ChatRealtime::terminalChannel(session.id);
    if (!waitUntil([&] { return bridge->socket().confirmedChannels().contains(channel); }, 10000)) {
        std::fprintf(stderr, "the client did not subscribe its channel\n");
        return 1;
    }

    QProcess node;
    bool nodeReady = false;
    QByteArray pending;
    QObject::connect(&node, &QProcess::readyReadStandardOutput, [&] {
        pending += node.readAllStandardOutput();
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QList<QByteArray> parts = pending.left(end).trimmed().split(' ');
            pending.remove(0, end + 1);
            if (parts.size() == 1 && parts[0] == "ready")
                nodeReady = true;
            else if (parts.size() == 2)
                pusherAt.emplace(parts[0].toInt(), parts[1].toLongLong());
        }
    });
    node.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    node.start(QStringLiteral("node"),
               {QStringLiteral(KESTRAVA_BENCH_DIR "/realtime_latency_pusherjs.mjs"),
                QString::number(desk.apiUrl().port()), session.realtimeKey, token, terminalId});
    if (!waitUntil([&] { return nodeReady; }, 15000)) {
        std::fprintf(stderr, "pusher-js did not subscribe (is tools/desk/interop installed?)\n");
        return 1;
    }

    std::vector<qint64> client, pusher, admin;
    for (int i = 0; i < warmUp + count; ++i) {
        const qint64 sentAt = nowMicros();
        desk.admin("POST", QStringLiteral("/admin/terminals/%1/messages").arg(terminalId),
                   Json{{"body", QStringLiteral("bench %1").arg(i).toStdString()}});
        const qint64 answeredAt = nowMicros();
        if (!waitUntil([&] { return clientAt.count(i) && pusherAt.count(i); }, 10000)) {
            std::fprintf(stderr, "event %d did not reach both receivers\n", i);
            return 1;
        }
        if (i < warmUp)
            continue;
        client.push_back(clientAt[i] - sentAt);
        pusher.push_back(pusherAt[i] - sentAt);
        admin.push_back(answeredAt - sentAt);
    }
    node.closeWriteChannel();
    node.waitForFinished(3000);

    const Figures c = figuresOf(client);
    const Figures p = figuresOf(pusher);
    const Figures a = figuresOf(admin);
    std::printf("realtime latency, %d MessageCreated events (after %d warm-up), desk send -> "
                "receiver, ms\n",
                count, warmUp);
    std::printf("  %-34s median %7.3f  p99 %7.3f  mean %7.3f\n", "client (row stored)", c.median,
                c.p99, c.mean);
    std::printf("  %-34s median %7.3f  p99 %7.3f  mean %7.3f\n", "pusher-js (event callback)",
                p.median, p.p99, p.mean);
    std::printf("  %-34s median %7.3f  p99 %7.3f  mean %7.3f\n", "admin call round trip", a.median,
                a.p99, a.mean);
    std::printf("  ratio client / pusher-js: median %.2f, p99 %.2f\n", c.median / p.median,
                c.p99 / p.p99);
    return 0;
}
