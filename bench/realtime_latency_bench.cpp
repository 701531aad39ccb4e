// Realtime latency benchmark. The local desk sends "MessageCreated" events, one at a time, to a
// signed-in terminal's channel; two receivers are connected in the same run:
//  - the client: the application's realtime bridge on the real services, measured up to the
//    moment the message row is stored (the bridge hands the stored reply to its notify hook);
//  - pusher-js 8 under Node (bench/realtime_latency_pusherjs.mjs), measured at its event callback.
// Each latency runs from the wall-clock time just before the bench asks the desk to send (the
// admin call) to the receiver's wall-clock time; the admin call's own round trip is printed too.
// The admin calls and the reading of pusher-js's times run on a thread of their own, so that the
// client's thread does only what the application's would (pusher-js has a process to itself).
// Prints medians, p99 and the ratio client / pusher-js.
// Usage (from the build folder):
//   ../tests/support/isolated.sh /tmp/kestrava-bench bench/realtime_latency_bench [count]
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

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <mutex>
#include <string>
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

/// What the client's thread and the driver's share.
struct Shared
{
    std::mutex mutex;
    std::map<int, qint64> clientAt;
    /// Lives on the driver's thread; a queued call to it wakes that thread's event loop.
    QPointer<QObject> driver;
    std::atomic<bool> done{false};
    QString failure;
    std::vector<qint64> client, pusher, admin;

    /// On the client's thread, once the row of event `n` is stored.
    void clientStored(int n, qint64 at)
    {
        std::lock_guard lock(mutex);
        clientAt.emplace(n, at);
        if (driver)
            QMetaObject::invokeMethod(
                driver, [] {}, Qt::QueuedConnection);
    }
    bool clientHas(int n)
    {
        std::lock_guard lock(mutex);
        return clientAt.count(n) > 0;
    }
};

struct DriverSetup
{
    QUrl sendUrl;
    QStringList nodeArguments;
    int count = 0;
};

/// On the driver's thread: starts pusher-js, then asks the desk for each event once the previous
/// one has reached both receivers, and keeps the three times of each.
void drive(Shared &shared, const DriverSetup &setup)
{
    QObject wake;
    {
        std::lock_guard lock(shared.mutex);
        shared.driver = &wake;
    }
    const auto finish = [&shared](QString failure) {
        std::lock_guard lock(shared.mutex);
        shared.failure = std::move(failure);
        shared.driver = nullptr;
        shared.done = true;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [] {}, Qt::QueuedConnection);
    };

    std::map<int, qint64> pusherAt;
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
    node.start(QStringLiteral("node"), setup.nodeArguments);
    if (!waitUntil([&] { return nodeReady; }, 15000))
        return finish(QStringLiteral("pusher-js did not subscribe (is tools/desk/interop "
                                     "installed?)"));

    QNetworkAccessManager network;
    QNetworkRequest request(setup.sendUrl);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    for (int i = 0; i < warmUp + setup.count; ++i) {
        const QByteArray body =
            QByteArray::fromStdString(Json{{"body", "bench " + std::to_string(i)}}.dump());
        const qint64 sentAt = nowMicros();
        std::unique_ptr<QNetworkReply> reply(network.post(request, body));
        if (!waitUntil([&] { return reply->isFinished(); }, 10000) ||
            reply->error() != QNetworkReply::NoError)
            return finish(QStringLiteral("the desk did not send event %1").arg(i));
        const qint64 answeredAt = nowMicros();
        if (!waitUntil([&] { return shared.clientHas(i) && pusherAt.count(i); }, 10000))
            return finish(QStringLiteral("event %1 did not reach both receivers").arg(i));
        if (i < warmUp)
            continue;
        std::lock_guard lock(shared.mutex);
        shared.client.push_back(shared.clientAt[i] - sentAt);
        shared.pusher.push_back(pusherAt[i] - sentAt);
        shared.admin.push_back(answeredAt - sentAt);
    }
    node.closeWriteChannel();
    node.waitForFinished(3000);
    finish({});
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 1000;

    SignedInBench rig;
    AppContainer &container = rig.container;
    const Session &session = rig.session;

    Shared shared;
    static const QRegularExpression bench(QStringLiteral("^bench (\\d+)$"));
    // The application's own hooks, but the notice is where the stored reply is timed.
    ChatRealtimeHooks hooks = SessionWiring::realtimeHooks(container);
    hooks.notify = [&shared](QString body, QString) -> QCoro::Task<> {
        const qint64 at = nowMicros();
        const auto match = bench.match(body);
        if (match.hasMatch())
            shared.clientStored(match.captured(1).toInt(), at);
        co_return;
    };
    ChatRealtime::Options options;
    options.serverBase = rig.desk.apiUrl();
    const auto bridge = std::make_unique<ChatRealtime>(session, std::move(hooks), options);
    const QString channel = ChatRealtime::terminalChannel(session.id);
    if (!waitUntil([&] { return bridge->socket().confirmedChannels().contains(channel); }, 10000)) {
        std::fprintf(stderr, "the client did not subscribe its channel\n");
        return 1;
    }

    DriverSetup setup;
    setup.sendUrl = QUrl(rig.desk.baseUrl() +
                         QStringLiteral("/admin/terminals/%1/messages").arg(rig.terminalId));
    setup.nodeArguments = {QStringLiteral(KESTRAVA_BENCH_DIR "/realtime_latency_pusherjs.mjs"),
                           QString::number(rig.desk.apiUrl().port()), session.realtimeKey,
                           rig.token, rig.terminalId};
    setup.count = count;
    std::unique_ptr<QThread> driver(QThread::create([&] { drive(shared, setup); }));
    driver->start();
    // The client's thread serves the client alone until the driver is through.
    waitUntil([&] { return shared.done.load(); }, std::numeric_limits<int>::max());
    driver->wait();
    if (!shared.failure.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(shared.failure));
        return 1;
    }

    const Figures c = figuresOf(shared.client);
    const Figures p = figuresOf(shared.pusher);
    const Figures a = figuresOf(shared.admin);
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
