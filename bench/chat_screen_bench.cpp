// Opening the chat screen and showing a pushed message, with 10,000 messages stored against 10.
//
//   QT_QPA_PLATFORM=offscreen ./build/bench/chat_screen_bench [runs]
//
// For each size: a fresh store file filled in one transaction; the real ChatScreen.qml is opened
// in a window and timed from the start of loading to the first frame that shows the feed; then
// pushed "MessageCreated" events are applied through the repository and each is timed from the
// call to the first frame whose feed shows the new message at the bottom; then the newest message
// is edited in the store, timed to the first frame that shows the new text. The server address is a
// closed loopback port, so the first sync fails at once in both runs and the network plays no part.
#include "BenchConversation.h"
#include "Median.h"
#include "app/Services.h"
#include "core/AppContainer.h"
#include "core/Tasks.h"
#include "features/chat/ChatRepository.h"
#include "features/chat/presentation/ChatScreenController.h"
#include "features/chat/presentation/feed/MessageFeedModel.h"
#include "features/chat/store/ChatDatabase.h"
#include "support/StoreJobs.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <vector>

namespace {

using Json = nlohmann::ordered_json;

void fill(ChatDatabase &db, int count)
{
    BenchSupport::storeConversation(
        db, count, QStringLiteral("Сообщение номер %1: касса не печатает чек, что делать?"), 3);
}

/// Spins the event loop until `ready` holds and a frame has been swapped since: that frame shows
/// it. The window is asked for a frame once `ready` holds, because a change the scene had already
/// drawn (or one that needs no new frame) would otherwise leave the wait without an end.
template <typename Ready> double timeToFrame(QQuickView &view, QElapsedTimer &clock, Ready ready)
{
    bool seen = false;
    double at = -1;
    auto connection = QObject::connect(&view, &QQuickWindow::frameSwapped, &view, [&] {
        if (at < 0 && (seen || ready()))
            at = clock.nsecsElapsed() / 1e6;
    });
    QElapsedTimer limit;
    limit.start();
    while (at < 0 && limit.elapsed() < 30000) {
        if (!seen && ready()) {
            seen = true;
            view.update();
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    QObject::disconnect(connection);
    return at;
}

struct Result
{
    double open = 0;
    double pushed = 0;
    double edited = 0;
};

Result measure(int count, int pushes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.sqlite"));
    AppContainer container;
    Services::Settings settings;
    settings.apiBase = QUrl(QStringLiteral("http://127.0.0.1:9/api/v1"));
    settings.terminalDirectory = dir.path();
    Services::registerAll(container, settings);
    container.provide<ChatDatabase>(
        [path](AppContainer &) { return std::make_unique<ChatDatabase>(path); });
    AppContainer::setInstance(&container);
    fill(container.get<ChatDatabase>(), count);

    Result result;
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    {
        QQuickView view(&engine, nullptr);
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.resize(1100, 720);
        QElapsedTimer clock;
        clock.start();
        view.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Kestrava/Help/ChatScreen.qml")));
        view.show();
        auto *feed = view.rootObject()->property("chat").value<ChatScreenController *>()->feed();
        result.open = timeToFrame(view, clock, [feed] { return feed->count() > 0; });
        if (result.open < 0)
            std::fprintf(stderr, "no frame showed the feed (%d rows)\n", feed->count());

        ChatRepository &repository = container.get<ChatRepository>();
        std::vector<double> samples;
        for (int i = 0; i < pushes; ++i) {
            const QString id = QStringLiteral("p%1").arg(i);
            Json message = {{"id", id.toStdString()},
                            {"ticket_id", "t1"},
                            {"ticket_number", 1},
                            {"author_kind", "support"},
                            {"author_name", "Ирина"},
                            {"body", "Перезагрузите кассу, пожалуйста"},
                            {"server_seq", count + 1 + i},
                            {"read", false},
                            {"created_at",
                             QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toStdString()}};
            Json ticket = {{"id", "t1"},
                           {"number", 1},
                           {"status", "open"},
                           {"subject", nullptr},
                           {"resolution", nullptr},
                           {"opened_at", "2026-01-01T00:00:00Z"},
                           {"last_message_at",
                            QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toStdString()}};
            Json payload = {{"message", message}, {"ticket", ticket}};
            QElapsedTimer clock;
            clock.start();
            startDetached(
                repository.applyEvent(Pushed::decode(QStringLiteral("MessageCreated"), payload)),
                QStringLiteral("bench push"));
            samples.push_back(timeToFrame(view, clock, [feed, id] {
                return feed->rowCount() > 0 &&
                       feed->index(0).data(MessageFeedModel::KeyRole).toString() == id;
            }));
            QTimer pause;
            pause.setSingleShot(true);
            pause.start(30);
            while (pause.isActive())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        result.pushed = median(samples);

        ChatDatabase &db = container.get<ChatDatabase>();
        std::vector<double> edits;
        for (int i = 0; i < pushes; ++i) {
            MessagePatch edit;
            edit.body = QStringLiteral("Исправлено %1").arg(i);
            QElapsedTimer clock;
            clock.start();
            jobs(db).update(QStringLiteral("p%1").arg(pushes - 1), edit);
            edits.push_back(timeToFrame(view, clock, [feed, text = edit.body.value()] {
                return feed->rowCount() > 0 &&
                       feed->index(0).data(MessageFeedModel::BodyRole).toString() == text;
            }));
        }
        result.edited = median(edits);
    }
    AppContainer::setInstance(nullptr);
    container.dispose();
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    qputenv("QT_QUICK_CONTROLS_STYLE", "Basic");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    const int pushes = 15;

    measure(10, 2); // warm-up: QML compilation caches, fonts

    std::vector<double> smallOpen, bigOpen, smallPush, bigPush, smallEdit, bigEdit;
    for (int run = 0; run < runs; ++run) {
        const Result small = measure(10, pushes);
        const Result big = measure(10000, pushes);
        smallOpen.push_back(small.open);
        bigOpen.push_back(big.open);
        smallPush.push_back(small.pushed);
        bigPush.push_back(big.pushed);
        smallEdit.push_back(small.edited);
        bigEdit.push_back(big.edited);
        std::printf("run %d: open %.1f / %.1f ms, pushed message %.1f / %.1f ms, edit %.1f / %.1f "
                    "ms (10 / 10,000)\n",
                    run + 1, small.open, big.open, small.pushed, big.pushed, small.edited,
                    big.edited);
    }
    const double so = median(smallOpen), bo = median(bigOpen);
    const double sp = median(smallPush), bp = median(bigPush);
    std::printf("\nopen to first frame with the feed (median of %d):\n", runs);
    std::printf(
        "  10 messages:     %8.1f ms\n  10,000 messages: %8.1f ms\n  ratio:           %8.2f "
        "(goal <= 1.2)\n",
        so, bo, bo / so);
    std::printf("pushed message stored -> frame showing it (median of medians, %d pushes each):\n",
                pushes);
    std::printf("  10 messages:     %8.1f ms\n  10,000 messages: %8.1f ms (goal < 50)\n  ratio:    "
                "       %8.2f (goal <= 1.5)\n",
                sp, bp, bp / sp);
    const double se = median(smallEdit), be = median(bigEdit);
    std::printf("newest message edited in the store -> frame showing it (median of medians):\n");
    std::printf("  10 messages:     %8.1f ms\n  10,000 messages: %8.1f ms\n  ratio:           "
                "%8.2f (goal <= 1.5)\n",
                se, be, be / se);
    return 0;
}
