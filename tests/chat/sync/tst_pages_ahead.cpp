#include "features/chat/api/ServerObjects.h"
#include "support/LocalServer.h"
#include "support/SyncRig.h"

#include <QTest>
#include <QUrlQuery>

using Json = nlohmann::ordered_json;
using namespace ChatStoreSupport;

namespace {

using DeskJson::text;

/// Support writes `count` messages in one call.
void supportWrites(SyncRig &rig, int count)
{
    Json list = Json::array();
    for (int i = 1; i <= count; ++i)
        list.push_back(Json{{"body", QStringLiteral("Ответ %1").arg(i).toStdString()}});
    rig.admin("POST", QStringLiteral("/admin/terminals/%1/messages/bulk").arg(rig.terminalId),
              Json{{"messages", list}});
}

/// How often the client asked for the older page before `seq`.
int askedBefore(SyncRig &rig, qint64 seq)
{
    int asked = 0;
    for (const Json &request : rig.requests(QStringLiteral("/messages"))) {
        const Json &before = request["query"]["before"];
        asked += before.is_string() && text(before) == QString::number(seq) ? 1 : 0;
    }
    return asked;
}

/// 260 support messages at the desk; the store holds the newest hundred (161 … 260) and has
/// just paged back once (111 … 160), so the page before 111 has been asked for ahead and
/// answered.
void pagedBackOnce(SyncRig &rig)
{
    await(rig.repository->bindTo(rig.terminalId));
    supportWrites(rig, 260);
    await(rig.repository->sync());
    rig.clearRequests();
    QVERIFY(await(rig.repository->loadOlder()));
    QCOMPARE(rig.storedSeqs(), SyncRig::range(111, 260));
    // The desk answers one request after another, so once it lists this one it has answered it.
    QTRY_COMPARE(askedBefore(rig, 111), 1);
}

/// The desk's wire form of the message with sequence number `seq`, as a push would carry it.
Json wireMessage(SyncRig &rig, qint64 seq)
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("before"), QString::number(seq + 1));
    query.addQueryItem(QStringLiteral("limit"), QStringLiteral("1"));
    return await(rig.api->get(QStringLiteral("/messages"), query)).body["data"][0];
}

/// The query of a scripted server's request as a number, none when it does not carry `name`.
std::optional<qint64> queryNumber(const LocalServer::Request &request, const char *name)
{
    const QUrlQuery query(QUrl(QString::fromLatin1(request.target)));
    const QString key = QString::fromLatin1(name);
    if (!query.hasQueryItem(key))
        return std::nullopt;
    return query.queryItemValue(key).toLongLong();
}

} // namespace

/// Pages asked for ahead: the next page of new messages or of the change feed while one is
/// stored, and the next older page while nobody has asked for it yet; what may be done with each.
class PagesAheadTest : public QObject
{
    Q_OBJECT

private slots:
    void aFailingPageKeepsThePageAfterItOut_data()
    {
        QTest::addColumn<bool>("changeFeed");
        QTest::newRow("new messages") << false;
        QTest::newRow("change feed") << true;
    }

    /// A page whose last object is bad, with more to come: the next page is asked for while this
    /// one is stored, but nothing of it is stored and the cursor stays where it was.
    void aFailingPageKeepsThePageAfterItOut()
    {
        QFETCH(bool, changeFeed);
        auto change = [](qint64 seq, const char *body) {
            Json object = serverMessage("m-1", 1);
            object["body"] = body;
            object["change_seq"] = seq;
            return object;
        };
        // New messages after 1: a full page (2 … 101, the last one bad), then 102. Changes from
        // 0: a good one and a bad one with more to come, then another edit.
        LocalServer server([&](const LocalServer::Request &request) {
            Json body{{"data", Json::array()}};
            const std::optional<qint64> after = queryNumber(request, "after");
            const std::optional<qint64> changedAfter = queryNumber(request, "changed_after");
            if (!changeFeed && after == 1) {
                for (qint64 seq = 2; seq <= 101; ++seq)
                    body["data"].push_back(serverMessage("m-" + std::to_string(seq), seq));
                body["data"].back().erase("author_kind");
            } else if (!changeFeed && after == 101) {
                body["data"].push_back(serverMessage("m-102", 102));
            } else if (changeFeed && changedAfter == 0) {
                Json bad = change(2, "Плохое");
                bad["id"] = 5;
                body = Json{{"data", Json::array({change(1, "Первое"), bad})},
                            {"meta", Json{{"has_more", true}}}};
            } else if (changeFeed && changedAfter == 2) {
                body["data"].push_back(change(3, "Второе"));
            }
            return LocalServer::answer(200, QByteArray::fromStdString(body.dump()));
        });
        SyncRig rig;
        rig.connect(QUrl(server.url() + QStringLiteral("/api/v1")));
        // A stored message, so that new messages are asked for `after` it.
        wait(rig.database->run([](ChatStore &store) {
            MessageRows::saveFromServer(store, ServerObjects::message(serverMessage("m-1", 1)));
        }));
        const QString cursorKey =
            changeFeed ? QStringLiteral("last_change_seq") : QStringLiteral("last_contiguous_seq");
        const std::optional<QString> cursor = rig.syncValue(cursorKey);

        QVERIFY_THROWS_EXCEPTION(ServerDataError, await(rig.repository->sync()));
        const char *ahead = changeFeed ? "changed_after" : "after";
        const qint64 aheadFrom = changeFeed ? 2 : 101;
        auto askedAhead = [&] {
            for (const LocalServer::Request &request : server.requests()) {
                if (queryNumber(request, ahead) == aheadFrom)
                    return true;
            }
            return false;
        };
        QTRY_VERIFY(askedAhead());
        QCOMPARE(rig.syncValue(cursorKey), cursor);
        if (changeFeed) {
            // What came before the bad change is applied, what came after it is not.
            QCOMPARE(rig.messages().front().body, std::optional(QStringLiteral("Первое")));
        } else {
            QCOMPARE(rig.storedSeqs(), SyncRig::range(1, 100));
        }
    }

    void aPageAskedForAheadIsTakenWhileFresh_data()
    {
        QTest::addColumn<int>("lifetimeMs");
        QTest::addColumn<int>("asked");
        QTest::newRow("within its lifetime") << 60000 << 1;
        QTest::newRow("past its lifetime") << 1 << 2;
    }

    void aPageAskedForAheadIsTakenWhileFresh()
    {
        QFETCH(int, lifetimeMs);
        QFETCH(int, asked);
        SyncRig rig;
        rig.repository->inbound().setOlderPageLifetime(std::chrono::milliseconds(lifetimeMs));
        pagedBackOnce(rig);
        QTest::qWait(20);
        QVERIFY(await(rig.repository->loadOlder()));
        QCOMPARE(askedBefore(rig, 111), asked);
        QCOMPARE(rig.storedSeqs(), SyncRig::range(61, 260));
    }

    void aPageChangedMeanwhileIsNotStoredStale_data()
    {
        QTest::addColumn<QString>("news");
        QTest::newRow("pushed edit of a message not stored yet") << "pushed";
        QTest::newRow("a sync whose change feed passed the edit") << "sync";
        QTest::newRow("any other write to the store") << "write";
    }

    /// The page asked for ahead was answered before support edited one of its messages; once
    /// the client has heard of anything since, the page is asked for again.
    void aPageChangedMeanwhileIsNotStoredStale()
    {
        QFETCH(QString, news);
        SyncRig rig;
        rig.repository->inbound().setOlderPageLifetime(std::chrono::milliseconds(60000));
        pagedBackOnce(rig);
        QString id;
        for (const Json &message : rig.serverMessages()) {
            if (message["server_seq"] == 100)
                id = text(message["id"]);
        }
        rig.admin("PATCH", "/admin/messages/" + id, Json{{"body", "Исправлено"}});
        if (news == u"pushed") {
            const Json payload{{"message", wireMessage(rig, 100)}};
            await(rig.push(QStringLiteral("MessageUpdated"), payload));
            QVERIFY(!wait(jobs(*rig.database).hasMessage(id))); // not stored: it is older history
        } else if (news == u"sync") {
            await(rig.repository->sync());
        } else {
            wait(jobs(*rig.database)
                     .setSync(QStringLiteral("composer_draft"),
                              QStringLiteral(R"({"text":"Черновик","files":[]})")));
        }

        QVERIFY(await(rig.repository->loadOlder()));
        QCOMPARE(wait(jobs(*rig.database).message(id))->body,
                 std::optional(QStringLiteral("Исправлено")));
        QCOMPARE(askedBefore(rig, 111), 2);
        QCOMPARE(rig.storedSeqs(), SyncRig::range(61, 260));
    }

    /// The request ahead fails: nothing of it is stored, and the page is asked for again when it
    /// is wanted, as if it had never been asked for.
    void aFailedPageAheadLosesNothing()
    {
        SyncRig rig;
        await(rig.repository->bindTo(rig.terminalId));
        supportWrites(rig, 260);
        await(rig.repository->sync());
        rig.fault(Json{{"method", "GET"}, {"path", "/messages"}, {"status", 503}, {"skip", 1}});
        rig.clearRequests();
        QVERIFY(await(rig.repository->loadOlder()));
        QTRY_COMPARE(askedBefore(rig, 111), 1);
        QCOMPARE(rig.storedSeqs(), SyncRig::range(111, 260));

        QVERIFY(await(rig.repository->loadOlder()));
        QCOMPARE(askedBefore(rig, 111), 2);
        QCOMPARE(rig.storedSeqs(), SyncRig::range(61, 260));
    }
};

QTEST_GUILESS_MAIN(PagesAheadTest)
#include "tst_pages_ahead.moc"
