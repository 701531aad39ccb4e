// Syncing a long conversation into a fresh store. The desk holds N support messages (every 20th
// with a small file) made through its admin API; the client binds a fresh store, runs
// `ChatRepository::sync` (the newest page, the whole change feed, the tickets) and then
// `loadOlder` until the history is complete. Prints messages per second against two figures of
// the same run:
//  - the store's baseline: the same N messages, fetched and decoded beforehand, written straight
//    through ChatDatabase as the sync writes them (a page per transaction, a savepoint per
//    message), into another fresh file;
//  - the wire alone: the same requests through the same API client, nothing decoded or stored.
//
// Each round runs the three in turn; the medians of the rounds are compared.
//
//   ./build/bench/sync_bench [MESSAGES (10000)] [ROUNDS (3)]
#include "BenchSupport.h"
#include "DeskFixture.h"
#include "Median.h"
#include "core/ApiClient.h"
#include "core/AppConfig.h"
#include "core/StorageClient.h"
#include "features/chat/ChatRepository.h"
#include "features/chat/api/ServerObjects.h"
#include "features/chat/store/MessageRows.h"
#include "support/StoreJobs.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using Json = nlohmann::ordered_json;
using namespace BenchSupport;

constexpr int bulkSize = 500;

using DeskJson::text;

double secondsOf(const QElapsedTimer &clock)
{
    return clock.nsecsElapsed() / 1e9;
}

std::unique_ptr<ApiClient> clientOf(const DeskFixture &desk, const QString &token)
{
    ApiClient::Options options;
    options.baseUrl = desk.apiUrl();
    options.clientVersion = AppConfig::versionWithBuild();
    ApiClient::Hooks hooks;
    hooks.readKey = [token]() -> QCoro::Task<std::optional<QString>> { co_return token; };
    return std::make_unique<ApiClient>(options, hooks);
}

QUrlQuery query(std::initializer_list<std::pair<const char *, qint64>> items)
{
    QUrlQuery q;
    for (const auto &[name, value] : items)
        q.addQueryItem(QString::fromLatin1(name), QString::number(value));
    return q;
}

/// The requests a sync of a fresh store makes, answers read and dropped; how many were made.
QCoro::Task<int> fetchOnly(ApiClient &api)
{
    int requests = 0;
    // Queries are built before the co_await: g++ 12 cannot take braced lists of literals there.
    const QUrlQuery newestQuery = query({{"limit", 100}});
    ApiResponse newest = co_await api.get(QStringLiteral("/messages"), newestQuery);
    ++requests;
    qint64 oldest = newest.body["data"].front()["server_seq"].get<qint64>();
    qint64 cursor = 0;
    for (;;) {
        const QUrlQuery changes = query({{"changed_after", cursor}, {"limit", 100}});
        ApiResponse page = co_await api.get(QStringLiteral("/messages"), changes);
        ++requests;
        const Json &data = page.body["data"];
        if (data.empty())
            break;
        cursor = data.back()["change_seq"].get<qint64>();
        if (!page.body["meta"]["has_more"].get<bool>())
            break;
    }
    co_await api.get(QStringLiteral("/tickets"));
    ++requests;
    for (;;) {
        const QUrlQuery older = query({{"before", oldest}, {"limit", 50}});
        ApiResponse page = co_await api.get(QStringLiteral("/messages"), older);
        ++requests;
        const Json &data = page.body["data"];
        if (data.empty())
            break;
        oldest = data.front()["server_seq"].get<qint64>();
    }
    co_return requests;
}

/// Every server message of the conversation, oldest first, as the API sends them.
QCoro::Task<Json> everyMessage(ApiClient &api)
{
    Json all = Json::array();
    qint64 after = 0;
    for (;;) {
        const QUrlQuery newer = query({{"after", after}, {"limit", 200}});
        ApiResponse page = co_await api.get(QStringLiteral("/messages"), newer);
        for (Json &message : page.body["data"])
            all.push_back(std::move(message));
        if (!page.body["meta"]["has_more"].get<bool>())
            co_return all;
        after = all.back()["server_seq"].get<qint64>();
    }
}

qint64 storedMessages(ChatDatabase &database)
{
    return database
        .run([](ChatStore &s) {
            auto count = s.connection().prepare("SELECT COUNT(*) FROM \"local_messages\"");
            count.step();
            return count.integer(0);
        })
        .result();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const int total = args.size() > 0 ? args[0].toInt() : 10000;
    const int rounds = args.size() > 1 ? args[1].toInt() : 3;

    QTemporaryDir temp;
    DeskFixture desk({QStringLiteral("--storage"), temp.filePath(QStringLiteral("desk"))});
    const Json made =
        desk.admin("POST", QStringLiteral("/admin/terminals"), Json{{"name", "Касса 1"}});
    const QString token = text(made["token"]);
    const QString terminalId = text(made["terminal"]["id"]);

    QElapsedTimer clock;
    clock.start();
    const QString file = QString::fromLatin1(QByteArray("Z-отчёт за смену\n").toBase64());
    for (int first = 0; first < total; first += bulkSize) {
        Json messages = Json::array();
        for (int i = first; i < std::min(total, first + bulkSize); ++i) {
            Json message;
            message["body"] = QStringLiteral("Сообщение %1: проверьте, пожалуйста, настройки "
                                             "фискального накопителя после обновления")
                                  .arg(i + 1)
                                  .toStdString();
            if (i % 20 == 0) {
                Json attached;
                attached["name"] = QStringLiteral("отчёт-%1.txt").arg(i + 1).toStdString();
                attached["mime"] = "text/plain";
                attached["content_base64"] = file.toStdString();
                message["files"] = Json::array({attached});
            }
            messages.push_back(std::move(message));
        }
        desk.admin("POST", QStringLiteral("/admin/terminals/%1/messages/bulk").arg(terminalId),
                   Json{{"messages", messages}});
    }
    std::printf("sync benchmark: %d messages made at the desk in %.1f s (bulk admin calls of "
                "%d)\n",
                total, secondsOf(clock), bulkSize);

    const Json objects = finish(everyMessage(*clientOf(desk, token)));
    std::vector<ServerMessage> decoded;
    for (const Json &object : objects)
        decoded.push_back(ServerObjects::message(object));
    if (int(decoded.size()) != total)
        qFatal("the desk lists %zu messages of %d", decoded.size(), total);

    std::vector<double> wire;
    std::vector<double> syncs;
    std::vector<double> stores;
    for (int round = 1; round <= rounds; ++round) {
        // The wire alone (the first round also warms the desk up).
        auto wireApi = clientOf(desk, token);
        clock.restart();
        const int requests = finish(fetchOnly(*wireApi));
        wire.push_back(secondsOf(clock));

        // The sync into a fresh store.
        double firstSync = 0;
        qint64 afterFirstSync = 0;
        int olderPages = 0;
        {
            ChatDatabase database(temp.filePath(QStringLiteral("sync-%1.sqlite").arg(round)));
            auto api = clientOf(desk, token);
            StorageClient storage;
            ChatRepository repository(database, *api, storage);
            finish(repository.bindTo(terminalId));
            clock.restart();
            finish(repository.sync());
            firstSync = secondsOf(clock);
            afterFirstSync = storedMessages(database);
            while (finish(repository.loadOlder()))
                ++olderPages;
            syncs.push_back(secondsOf(clock));
            if (storedMessages(database) != total)
                qFatal("the store holds %lld messages of %d", storedMessages(database), total);
        }

        // The store's baseline: the same messages decoded beforehand, written page by page.
        {
            ChatDatabase baseline(temp.filePath(QStringLiteral("store-%1.sqlite").arg(round)));
            jobs(baseline).hasMessage(QStringLiteral("-")).waitForFinished(); // open it beforehand
            clock.restart();
            for (size_t first = 0; first < decoded.size(); first += 100) {
                const size_t end = std::min(decoded.size(), first + 100);
                baseline
                    .transaction([&decoded, first, end](ChatStore &s) {
                        for (size_t i = first; i < end; ++i)
                            MessageRows::saveFromServer(s, decoded[i]);
                    })
                    .waitForFinished();
            }
            stores.push_back(secondsOf(clock));
            if (storedMessages(baseline) != total)
                qFatal("the baseline store holds the wrong number of messages");
        }
        std::printf("  round %d: sync %.2f s (sync() %.2f s storing %lld, then %d older pages), "
                    "store %.2f s, wire %.2f s (%d requests)\n",
                    round, syncs.back(), firstSync, qlonglong(afterFirstSync), olderPages + 1,
                    stores.back(), wire.back(), requests);
    }

    const double syncRate = total / median(syncs);
    const double storeRate = total / median(stores);
    const double wireRate = total / median(wire);
    std::printf("medians of %d rounds:\n", rounds);
    std::printf("sync    %8.0f messages/s (sync() and loadOlder() into a fresh store)\n", syncRate);
    std::printf("store   %8.0f messages/s (decoded beforehand, 100 per transaction, a savepoint "
                "each)\n",
                storeRate);
    std::printf("wire    %8.0f messages/s (the same requests, nothing decoded or stored)\n",
                wireRate);
    std::printf("ratio sync/store %.2f, sync/wire %.2f\n", syncRate / storeRate,
                syncRate / wireRate);
    return 0;
}
