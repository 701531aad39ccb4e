#include "features/chat/api/ServerObjects.h"
#include "support/LocalServer.h"
#include "support/LogWatch.h"
#include "support/SyncRig.h"

#include <QTest>
#include <QUrlQuery>
#include <algorithm>

using Json = nlohmann::ordered_json;
using namespace ChatStoreSupport;

namespace {

using DeskJson::text;

/// Support writes `count` messages in one call; yields their ids, oldest first.
QStringList supportWrites(SyncRig &rig, int count, const QString &prefix = QStringLiteral("Ответ"))
{
    Json list = Json::array();
    for (int i = 1; i <= count; ++i)
        list.push_back(Json{{"body", QStringLiteral("%1 %2").arg(prefix).arg(i).toStdString()}});
    const Json made =
        rig.admin("POST", QStringLiteral("/admin/terminals/%1/messages/bulk").arg(rig.terminalId),
                  Json{{"messages", list}});
    QStringList ids;
    for (const Json &id : made["ids"])
        ids << text(id);
    return ids;
}

/// The query of each GET /messages the client made, in order, as "after=3", "changed_after=0"…
QStringList messageQueries(SyncRig &rig)
{
    QStringList queries;
    for (const Json &request : rig.requests(QStringLiteral("/messages"))) {
        if (request["method"] != "GET")
            continue;
        QStringList items;
        for (auto it = request["query"].begin(); it != request["query"].end(); ++it) {
            if (it.key() != "limit")
                items << QString::fromStdString(it.key()) + u'=' + text(*it);
        }
        queries << items.join(u'&');
    }
    return queries;
}

/// The `up_to_seq` of every read receipt the client sent, in order.
QList<qint64> receipts(SyncRig &rig)
{
    QList<qint64> sent;
    for (const Json &request : rig.requests(QStringLiteral("/messages/read")))
        sent << request["body"]["up_to_seq"].get<qint64>();
    return sent;
}

/// A scripted server: `changes(changedAfter)` answers the change feed, `newer(after)` the pages
/// of new messages, `older(before)` the pages of older history (none: an empty page), everything
/// else an empty list.
struct ScriptedServer
{
    using Page = std::function<Json(std::optional<qint64>)>;

    explicit ScriptedServer(Page changes, Page newer = {}, Page older = {})
        : server([changes, newer, older](const LocalServer::Request &request) {
            const QUrl url(QString::fromLatin1(request.target));
            const QUrlQuery query(url);
            auto number = [&](const char *name) -> std::optional<qint64> {
                const QString key = QString::fromLatin1(name);
                if (!query.hasQueryItem(key))
                    return std::nullopt;
                return query.queryItemValue(key).toLongLong();
            };
            Json body{{"data", Json::array()}};
            if (url.path().endsWith(QStringLiteral("/messages")) &&
                query.hasQueryItem(QStringLiteral("changed_after")))
                body = changes(number("changed_after"));
            else if (url.path().endsWith(QStringLiteral("/messages")) &&
                     query.hasQueryItem(QStringLiteral("before")))
                body = older ? older(number("before")) : body;
            else if (url.path().endsWith(QStringLiteral("/messages")) && newer)
                body = newer(number("after"));
            return LocalServer::answer(200, QByteArray::fromStdString(body.dump()));
        })
    {}

    /// How many requests asked for the change feed.
    int changeRequests() const
    {
        int count = 0;
        for (const LocalServer::Request &request : server.requests())
            count += request.target.contains("changed_after=") ? 1 : 0;
        return count;
    }
    QUrl apiBase() const { return QUrl(server.url() + QStringLiteral("/api/v1")); }

    LocalServer server;
};

} // namespace

/// The sync's cursors against the real desk and, for answers the desk never gives, a scripted
/// server: changes outside the stored history, messages pushed beyond a gap, long runs of new
/// messages, a change feed that does not move, and cursor numbers that are not integers.
class SyncCursorsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { AppLog::init(); }

    /// A message written and edited after the page of new messages was fetched shows up in the
    /// change feed above everything stored: it waits for the next page instead of being stored
    /// there (which would let the next page start above messages never fetched).
    void changesAboveTheStoredHistoryWaitForTheNextPage()
    {
        SyncRig rig;
        await(rig.repository->bindTo(rig.terminalId));
        supportWrites(rig, 7);
        await(rig.repository->sync());
        QCOMPARE(rig.storedSeqs(), SyncRig::range(1, 7));

        // The page of new messages passes; the change feed is held while support writes twice
        // and edits the second message.
        rig.fault(Json{{"method", "GET"}, {"path", "/messages"}, {"delay_ms", 1500}, {"skip", 1}});
        rig.clearRequests();
        QCoro::Task<> running = rig.repository->sync();
        QTRY_VERIFY(rig.admin("GET", QStringLiteral("/admin/faults")).empty());
        const QStringList late = supportWrites(rig, 2, QStringLiteral("Позже"));
        rig.admin("PATCH", "/admin/messages/" + late[1], Json{{"body", "Исправлено"}});
        await(std::move(running));
        QCOMPARE(rig.storedSeqs(), SyncRig::range(1, 7));

        rig.clearRequests();
        await(rig.repository->sync());
        QCOMPARE(messageQueries(rig).value(0), QStringLiteral("after=7"));
        QCOMPARE(rig.storedSeqs(), SyncRig::range(1, 9));
        QCOMPARE(wait(jobs(*rig.database).message(late[1]))->body,
                 std::optional(QStringLiteral("Исправлено")));
    }

    void changesInsideTheStoredHistoryFillHoles_data()
    {
        QTest::addColumn<QList<qint64>>("missing");
        QTest::addColumn<qint64>("edited");
        QTest::addColumn<bool>("stored");
        QTest::newRow("hole between stored messages") << QList<qint64>{4} << qint64(4) << true;
        QTest::newRow("below the lowest stored") << QList<qint64>{1, 2} << qint64(1) << false;
    }

    /// A change for a message the store lacks is stored when its sequence number lies between
    /// the lowest and the highest stored; older history is left to paging back.
    void changesInsideTheStoredHistoryFillHoles()
    {
        QFETCH(QList<qint64>, missing);
        QFETCH(qint64, edited);
        QFETCH(bool, stored);
        SyncRig rig;
        await(rig.repository->bindTo(rig.terminalId));
        const QStringList ids = supportWrites(rig, 7);
        await(rig.repository->sync());
        for (const qint64 seq : missing)
            wait(jobs(*rig.database).deleteMessage(ids[seq - 1]));

        const QString id = ids[edited - 1];
        rig.admin("PATCH", "/admin/messages/" + id, Json{{"body", "Исправлено"}});
        await(rig.repository->sync());
        const auto row = wait(jobs(*rig.database).message(id));
        QCOMPARE(row.has_value(), stored);
        if (stored)
            QCOMPARE(row->body, std::optional(QStringLiteral("Исправлено")));
    }

    /// Messages missed while the push connection was down, then one pushed beyond them: the next
    /// sync fetches the missed ones, and no receipt claims a message the store lacks.
    void aPushedMessageBeyondAGapDoesNotHideTheGap()
    {
        SyncRig rig;
        await(rig.repository->bindTo(rig.terminalId));
        supportWrites(rig, 3);
        await(rig.repository->sync());

        supportWrites(rig, 4, QStringLiteral("Пропущено"));
        const QString pushedId = supportWrites(rig, 1, QStringLiteral("Пришло")).front();
        Json event;
        {
            const ApiResponse page = await(rig.api->get(QStringLiteral("/messages")));
            const ApiResponse tickets = await(rig.api->get(QStringLiteral("/tickets")));
            event["message"] = page.body["data"].back();
            event["ticket"] = tickets.body["data"].back();
        }
        QCOMPARE(text(event["message"]["id"]), pushedId);
        await(rig.push(QStringLiteral("MessageCreated"), event));
        QCOMPARE(rig.storedSeqs(), (QList<qint64>{1, 2, 3, 8}));

        // The receipt goes only as far as the store holds without a gap.
        rig.clearRequests();
        await(rig.repository->markRead());
        QCOMPARE(receipts(rig), QList<qint64>{3});

        rig.clearRequests();
        await(rig.repository->sync());
        QCOMPARE(messageQueries(rig).value(0), QStringLiteral("after=3"));
        QCOMPARE(rig.storedSeqs(), SyncRig::range(1, 8));
        await(rig.repository->markRead());
        QCOMPARE(receipts(rig), QList<qint64>{8});
    }

    /// A long absence: one sync pages through every new message, not only the first hundred.
    void fullPagesOfNewMessagesAreFollowedUntilAShortOne()
    {
        SyncRig rig;
        await(rig.repository->bindTo(rig.terminalId));
        supportWrites(rig, 3);
        await(rig.repository->sync());
        supportWrites(rig, 250, QStringLiteral("Пока вас не было"));

        rig.clearRequests();
        await(rig.repository->sync());
        QCOMPARE(rig.storedSeqs(), SyncRig::range(1, 253));
        const QStringList queries = messageQueries(rig);
        QCOMPARE(queries.mid(0, 3),
                 (QStringList{QStringLiteral("after=3"), QStringLiteral("after=103"),
                              QStringLiteral("after=203")}));
        QVERIFY(queries.value(3).startsWith(QStringLiteral("changed_after=")));
    }

    /// A server that always has a full page of newer messages: the sync stops at its bound,
    /// says so once, and the next sync goes on from where it stopped.
    void endlessNewPagesStopAtABound()
    {
        ScriptedServer scripted(
            [](std::optional<qint64>) {
                return Json{{"data", Json::array()}};
            },
            [](std::optional<qint64> after) {
                Json page = Json::array();
                const qint64 first = after.value_or(0) + 1;
                for (qint64 seq = first; seq < first + 100; ++seq)
                    page.push_back(serverMessage("m-" + std::to_string(seq), seq));
                return Json{{"data", page}};
            });
        SyncRig rig;
        rig.connect(scripted.apiBase());
        // Start from a stored message, so that every page asks `after`.
        wait(rig.database->run([](ChatStore &store) {
            MessageRows::saveFromServer(store, ServerObjects::message(serverMessage("m-0", 0)));
        }));
        rig.repository->inbound().setNewPageLimit(12);
        LogWatch log;
        await(rig.repository->sync(), 60000);
        const int newPages = int(scripted.server.requests().size()) - 2; // changes, tickets
        QCOMPARE(newPages, 12);
        QCOMPARE(qint64(rig.messages().size()), qint64(newPages) * 100 + 1);
        QCOMPARE(log.lines().filter(QStringLiteral("WARN [http]")).size(), 1);
        // The next sync goes on from where this one stopped.
        await(rig.repository->sync(), 60000);
        QCOMPARE(qint64(rig.messages().size()), qint64(24) * 100 + 1);
    }

    void aChangeFeedThatDoesNotMoveStops_data()
    {
        // The change_seq of the one change on each page, by the page's cursor.
        // -1: the change has no change_seq.
        QTest::addColumn<QList<int>>("seqs");
        QTest::addColumn<int>("requests");
        QTest::addColumn<QString>("cursor");
        QTest::newRow("same change_seq again") << QList<int>{5, 5} << 2 << "5";
        QTest::newRow("change_seq missing") << QList<int>{-1} << 1 << "0";
        QTest::newRow("change_seq going back") << QList<int>{5, 3} << 2 << "5";
    }

    /// `has_more` stays true but the page does not move the cursor forward: the feed stops
    /// (logged once) instead of asking for the same page for ever.
    void aChangeFeedThatDoesNotMoveStops()
    {
        QFETCH(QList<int>, seqs);
        QFETCH(int, requests);
        QFETCH(QString, cursor);
        int page = 0;
        ScriptedServer scripted([&](std::optional<qint64>) {
            Json change = serverMessage("m-1", 1);
            const int seq = seqs.value(std::min<qsizetype>(page++, seqs.size() - 1));
            if (seq >= 0)
                change["change_seq"] = seq;
            return Json{{"data", Json::array({change})}, {"meta", Json{{"has_more", true}}}};
        });
        SyncRig rig;
        rig.connect(scripted.apiBase());
        LogWatch log;
        await(rig.repository->sync(), 5000);
        QCOMPARE(scripted.changeRequests(), requests);
        QCOMPARE(rig.syncValue(QStringLiteral("last_change_seq")), std::optional(cursor));
        QCOMPARE(log.lines().filter(QStringLiteral("WARN [http]")).size(), 1);
    }

    void cursorNumbersMustBeIntegers_data()
    {
        QTest::addColumn<QByteArray>("id");
        QTest::addColumn<QByteArray>("member");
        QTest::addColumn<QByteArray>("value");
        QTest::newRow("change_seq with a fraction")
            << QByteArray("m-2") << QByteArray("change_seq") << QByteArray("11.5");
        QTest::newRow("change_seq written with a fraction")
            << QByteArray("m-2") << QByteArray("change_seq") << QByteArray("11.0");
        QTest::newRow("change_seq a text")
            << QByteArray("m-2") << QByteArray("change_seq") << QByteArray("\"11\"");
        QTest::newRow("server_seq of a message not stored, a fraction")
            << QByteArray("m-9") << QByteArray("server_seq") << QByteArray("2.5");
        QTest::newRow("server_seq of a message not stored, a text")
            << QByteArray("m-9") << QByteArray("server_seq") << QByteArray("\"2\"");
    }

    /// A change page with a bad cursor number fails as a wrong-shaped object: the changes before
    /// it stay stored, none after it is, and the change cursor does not move.
    void cursorNumbersMustBeIntegers()
    {
        QFETCH(QByteArray, id);
        QFETCH(QByteArray, member);
        QFETCH(QByteArray, value);
        auto changed = [](const std::string &messageId, qint64 seq, qint64 changeSeq) {
            Json change = serverMessage(messageId, seq);
            change["body"] = "Исправлено";
            change["change_seq"] = changeSeq;
            return change;
        };
        Json bad = changed(id.toStdString(), 2, 11);
        bad[member.toStdString()] = Json::parse(value.toStdString());
        const Json changes = Json::array({changed("m-1", 1, 10), bad, changed("m-3", 3, 12)});
        ScriptedServer scripted(
            [&](std::optional<qint64>) {
                return Json{{"data", changes}};
            },
            [](std::optional<qint64>) {
                return Json{{"data", Json::array({serverMessage("m-1", 1), serverMessage("m-2", 2),
                                                  serverMessage("m-3", 3)})}};
            });
        SyncRig rig;
        rig.connect(scripted.apiBase());
        QVERIFY_THROWS_EXCEPTION(ServerDataError, await(rig.repository->sync()));
        const std::vector<LocalMessage> stored = rig.messages();
        QCOMPARE(stored.size(), size_t(3));
        QCOMPARE(stored[0].body, std::optional(QStringLiteral("Исправлено")));
        QCOMPARE(stored[1].body, std::optional(QStringLiteral("Добрый день")));
        QCOMPARE(stored[2].body, std::optional(QStringLiteral("Добрый день")));
        QCOMPARE(rig.syncValue(QStringLiteral("last_change_seq")), std::nullopt);
    }

    void anUnreadableOlderMessageSkipsNothing_data()
    {
        QTest::addColumn<bool>("ascending");
        QTest::newRow("page oldest first") << true;
        QTest::newRow("page newest first") << false;
    }

    /// Paging back goes on below the lowest stored number, so a page with an object that cannot
    /// be read (here message 30 of 1–50) keeps only what lies above it: nothing below it may be
    /// stored, or the messages between would never be asked for again. Once the server mends
    /// it, the whole history is there.
    void anUnreadableOlderMessageSkipsNothing()
    {
        QFETCH(bool, ascending);
        bool mended = false;
        const auto page = [&](qint64 first, qint64 last) {
            Json list = Json::array();
            for (qint64 seq = first; seq <= last; ++seq) {
                Json message = serverMessage("m-" + std::to_string(seq), seq);
                if (seq == 30 && !mended)
                    message["created_at"] = "вчера";
                list.push_back(message);
            }
            if (!ascending)
                std::reverse(list.begin(), list.end());
            return Json{{"data", list}};
        };
        ScriptedServer scripted(
            [](std::optional<qint64>) {
                return Json{{"data", Json::array()}};
            },
            [&](std::optional<qint64> after) {
                return after ? Json{{"data", Json::array()}} : page(51, 60);
            },
            [&](std::optional<qint64> before) {
                const qint64 last = before.value_or(1) - 1;
                return last < 1 ? Json{{"data", Json::array()}}
                                : page(std::max<qint64>(1, last - 49), last);
            });
        SyncRig rig;
        rig.connect(scripted.apiBase());
        await(rig.repository->sync());
        QCOMPARE(rig.storedSeqs(), SyncRig::range(51, 60));

        QVERIFY_THROWS_EXCEPTION(ServerDataError, await(rig.repository->loadOlder()));
        QCOMPARE(rig.storedSeqs(), ascending ? SyncRig::range(51, 60) : SyncRig::range(31, 60));
        // Asked again, the same page fails the same way and moves nothing.
        QVERIFY_THROWS_EXCEPTION(ServerDataError, await(rig.repository->loadOlder()));
        QCOMPARE(rig.storedSeqs(), ascending ? SyncRig::range(51, 60) : SyncRig::range(31, 60));

        mended = true;
        while (await(rig.repository->loadOlder())) {
        }
        QCOMPARE(rig.storedSeqs(), SyncRig::range(1, 60));
    }

    void receiptNumbersMustBeIntegers_data()
    {
        QTest::addColumn<QByteArray>("upTo");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("an integer") << QByteArray("1") << true;
        QTest::newRow("a fraction") << QByteArray("1.5") << false;
        QTest::newRow("written with a fraction") << QByteArray("1.0") << false;
        QTest::newRow("a text") << QByteArray("\"1\"") << false;
    }

    /// Support's read receipt names a sequence number: anything but an integer fails the event
    /// and marks nothing.
    void receiptNumbersMustBeIntegers()
    {
        QFETCH(QByteArray, upTo);
        QFETCH(bool, accepted);
        SyncRig rig;
        Json own = serverMessage("m-1", 1);
        own["author_kind"] = "terminal";
        const Json ticket{{"id", "t-1"},
                          {"number", 7},
                          {"status", "open"},
                          {"subject", nullptr},
                          {"resolution", nullptr},
                          {"opened_at", "2024-03-01T10:00:00Z"},
                          {"last_message_at", "2024-03-01T10:00:00Z"}};
        await(
            rig.push(QStringLiteral("MessageCreated"), Json{{"message", own}, {"ticket", ticket}}));
        const Json read{{"by", "support"}, {"up_to_seq", Json::parse(upTo.toStdString())}};
        if (accepted) {
            await(rig.push(QStringLiteral("MessageRead"), read));
        } else {
            QVERIFY_THROWS_EXCEPTION(ServerDataError,
                                     await(rig.push(QStringLiteral("MessageRead"), read)));
        }
        QCOMPARE(rig.messages().front().status,
                 accepted ? MessageStatus::read : MessageStatus::delivered);
    }
};

QTEST_GUILESS_MAIN(SyncCursorsTest)
#include "tst_sync_cursors.moc"
