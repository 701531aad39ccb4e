// The message index over a real store fed by the real desk: what sync, a pushed event and the
// cashier's own message store is found at once, an edit by its new text, a deletion not at all.
#include "features/chat/domain/SearchTerms.h"
#include "features/chat/store/SearchRows.h"
#include "support/SyncRig.h"

#include <QTest>

using Json = nlohmann::ordered_json;
using namespace ChatStoreSupport;

class SearchFoundTest : public QObject
{
    Q_OBJECT

    /// The ids of the messages `text` finds, newest first.
    static QStringList found(SyncRig &rig, const QString &text)
    {
        const QString expression = SearchTerms::matchExpression(text);
        const SearchResult result = wait(rig.database->run(
            [expression](ChatStore &s) { return SearchRows::find(s, expression, 50); }));
        QStringList out;
        for (const SearchHit &hit : result.hits)
            out << hit.message.id;
        return out;
    }

private slots:
    void foundAsSoonAsStored()
    {
        SyncRig rig;
        await(rig.repository->bindTo(rig.terminalId));

        // Sync: the text and the file's name.
        const Json posted =
            rig.supportSays(QStringLiteral("Замените картридж принтера"),
                            Json::array({Json{{"name", "Инструкция по замене.pdf"},
                                              {"content_base64", "JVBERi0xLjQK"}}}));
        const QString synced = DeskJson::text(posted["message"]["id"]);
        await(rig.repository->sync());
        QCOMPARE(found(rig, QStringLiteral("картридж")), QStringList{synced});
        QCOMPARE(found(rig, QStringLiteral("инструкция замене")), QStringList{synced});

        // A pushed event, carried as the client API shows it.
        rig.supportSays(QStringLiteral("Фискальный накопитель заменён"));
        const ApiResponse page = await(rig.api->get(QStringLiteral("/messages")));
        Json wire;
        for (const Json &message : page.body["data"]) {
            if (message["body"] == "Фискальный накопитель заменён")
                wire["message"] = message;
        }
        const ApiResponse tickets = await(rig.api->get(QStringLiteral("/tickets")));
        wire["ticket"] = tickets.body["data"][0];
        await(rig.push(QStringLiteral("MessageCreated"), wire));
        const QString pushed = DeskJson::text(wire["message"]["id"]);
        QCOMPARE(found(rig, QStringLiteral("накопитель заменен")), QStringList{pushed});

        // The cashier's own message: found while it waits in the outbox under its local id, then
        // once, under the server's id, when delivered.
        rig.fault(Json{{"method", "POST"}, {"path", "/messages"}, {"status", 503}, {"count", 50}});
        await(rig.repository->send(QStringLiteral("Сканер не читает штрихкод")));
        const QStringList waiting = found(rig, QStringLiteral("штрихкод"));
        QCOMPARE(waiting.size(), 1);
        QVERIFY(waiting.front().startsWith(QStringLiteral("local:")));
        rig.admin("DELETE", QStringLiteral("/admin/faults"));
        await(rig.repository->flushQueue());
        await(rig.repository->outbox().whenIdle());
        const QStringList delivered = found(rig, QStringLiteral("сканер штрихкод"));
        QCOMPARE(delivered.size(), 1);
        QVERIFY(!delivered.front().startsWith(QStringLiteral("local:")));

        // Newest first across all three.
        QCOMPARE(found(rig, QStringLiteral("за")), (QStringList{pushed, synced}));
    }

    void editedByItsNewTextDeletedNotAtAll()
    {
        SyncRig rig;
        await(rig.repository->bindTo(rig.terminalId));
        const QString id =
            DeskJson::text(rig.supportSays(QStringLiteral("Перезагрузите кассу"))["message"]["id"]);
        const QString other = DeskJson::text(
            rig.supportSays(QStringLiteral("Касса снова работает"))["message"]["id"]);
        await(rig.repository->sync());
        QCOMPARE(found(rig, QStringLiteral("касс")), (QStringList{other, id}));

        rig.admin("PATCH", QStringLiteral("/admin/messages/") + id,
                  Json{{"body", "Обновите драйвер сканера"}});
        await(rig.repository->sync());
        QCOMPARE(found(rig, QStringLiteral("перезагрузите")), QStringList());
        QCOMPARE(found(rig, QStringLiteral("драйвер")), QStringList{id});
        QCOMPARE(found(rig, QStringLiteral("касс")), QStringList{other});

        rig.admin("DELETE", QStringLiteral("/admin/messages/") + id);
        await(rig.repository->sync());
        QVERIFY(wait(jobs(*rig.database).message(id))->deleted);
        QCOMPARE(found(rig, QStringLiteral("драйвер")), QStringList());
        QCOMPARE(wait(rig.database->run([](ChatStore &s) { return SearchRows::count(s); })), 1);
    }
};

QTEST_GUILESS_MAIN(SearchFoundTest)
#include "tst_search_found.moc"
