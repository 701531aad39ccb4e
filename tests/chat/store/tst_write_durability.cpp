// Which writes of the chat store wait for the disk. The cashier's own, and every write that does
// not say otherwise, are synced before they are reported; the copies that pushed events bring of
// what the server holds are not, so a power cut may take the newest of them, and the next sync
// brings them back. Real files through a file system shim that records what was synced
// (support/PowerCutVfs.h); the real desk on the server's side.
#include "features/chat/sync/NewMessageCursor.h"
#include "support/PowerCutVfs.h"
#include "support/SyncRig.h"

#include <QTest>

using Json = nlohmann::ordered_json;
using namespace ChatStoreSupport;

Q_DECLARE_METATYPE(WriteDurability)

namespace {

int synchronousNow(ChatStore &store)
{
    auto s = store.connection().prepare("PRAGMA synchronous");
    return s.step() ? int(s.integer(0)) : -1;
}

Json ticketObject(const char *id, const char *status = "open")
{
    return Json{{"id", id},
                {"number", 7},
                {"status", status},
                {"subject", nullptr},
                {"resolution", nullptr},
                {"opened_at", "2024-03-01T10:00:00Z"},
                {"last_message_at", "2024-03-01T10:05:00Z"}};
}

Json attachmentObject(const char *status)
{
    return Json{{"id", "a-1"},       {"name", "guide.pdf"}, {"mime", "application/pdf"},
                {"bytes", 10},       {"kind", "document"},  {"width", nullptr},
                {"height", nullptr}, {"duration", nullptr}, {"has_preview", false},
                {"status", status}};
}

QStringList bodies(const std::vector<LocalMessage> &messages)
{
    QStringList list;
    for (const LocalMessage &message : messages)
        list << message.body.value_or(QString());
    return list;
}

} // namespace

class WriteDurabilityTest : public QObject
{
    Q_OBJECT

    // Installed before any store of this process opens its file.
    PowerCutVfs vfs;

    /// WAL writes and syncs so far, read on the worker between two jobs.
    QFuture<std::pair<int, int>> probe(ChatDatabase &db)
    {
        return db.run([this](ChatStore &) { return std::pair(vfs.walWrites(), vfs.walSyncs()); });
    }

private slots:
    void eachJobChoosesItsSync_data()
    {
        QTest::addColumn<WriteDurability>("before");
        QTest::addColumn<WriteDurability>("durability");
        QTest::addColumn<bool>("inTransaction");
        QTest::addColumn<int>("synchronous");
        QTest::addColumn<bool>("synced");
        const auto full = WriteDurability::full;
        const auto copy = WriteDurability::serverCopy;
        QTest::newRow("full") << full << full << false << 2 << true;
        QTest::newRow("full, in a transaction") << full << full << true << 2 << true;
        QTest::newRow("server copy") << full << copy << false << 1 << false;
        QTest::newRow("server copy, in a transaction") << full << copy << true << 1 << false;
        QTest::newRow("full after a server copy") << copy << full << false << 2 << true;
        QTest::newRow("full transaction after one") << copy << full << true << 2 << true;
    }

    void eachJobChoosesItsSync()
    {
        QFETCH(WriteDurability, before);
        QFETCH(WriteDurability, durability);
        QFETCH(bool, inTransaction);
        QFETCH(int, synchronous);
        QFETCH(bool, synced);
        ChatDatabase db(freshPath(QStringLiteral("durability.sqlite")));
        wait(db.run(
            [](ChatStore &s) {
                SyncStateRows::set(s, QStringLiteral("earlier"), QStringLiteral("1"));
            },
            before));
        const auto [writes, syncs] = wait(probe(db));
        const auto write = [](ChatStore &s) {
            SyncStateRows::set(s, QStringLiteral("key"), QStringLiteral("value"));
            return synchronousNow(s);
        };
        const int seen =
            wait(inTransaction ? db.transaction(write, durability) : db.run(write, durability));
        QCOMPARE(seen, synchronous);
        QVERIFY(vfs.walWrites() > writes);
        QCOMPARE(vfs.walSyncs() > syncs, synced);
    }

    void writesThroughTheRepository_data()
    {
        QTest::addColumn<QString>("event");
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<bool>("synced");
        const auto row = [](const char *name, const char *event, const Json &payload, bool synced) {
            QTest::newRow(name) << QString::fromLatin1(event)
                                << QByteArray::fromStdString(payload.dump()) << synced;
        };
        // Not on the server yet: on the disk before the send goes on.
        row("the cashier's message", "", nullptr, true);
        // Copies of what the server holds.
        row("MessageCreated", "MessageCreated",
            Json{{"message", serverMessage("m-3", 3)}, {"ticket", ticketObject("t-1")}}, false);
        Json edited = serverMessage("m-1", 1);
        edited["body"] = "Исправлено";
        row("MessageUpdated", "MessageUpdated", Json{{"message", edited}}, false);
        row("MessageRead", "MessageRead", Json{{"by", "support"}, {"up_to_seq", 2}}, false);
        row("TicketCreated", "TicketCreated", Json{{"ticket", ticketObject("t-2")}}, false);
        row("TicketStatusChanged", "TicketStatusChanged",
            Json{{"ticket", ticketObject("t-1", "closed")}}, false);
        row("AttachmentReady", "AttachmentReady",
            Json{{"message_id", "m-1"}, {"attachment", attachmentObject("ready")}}, false);
    }

    void writesThroughTheRepository()
    {
        QFETCH(QString, event);
        QFETCH(QByteArray, payload);
        QFETCH(bool, synced);
        SyncRig rig;
        Json first = serverMessage("m-1", 1);
        first["attachments"] = Json::array({attachmentObject("pending")});
        Json own = serverMessage("m-2", 2);
        own["author_kind"] = "terminal";
        for (const Json &message : {first, own})
            await(rig.push(QStringLiteral("MessageCreated"),
                           Json{{"message", message}, {"ticket", ticketObject("t-1")}}));

        // The three jobs queue one behind the other: the probes see just the write between them.
        auto before = probe(*rig.database);
        QCoro::Task<> writing = event.isEmpty()
                                    ? rig.repository->send(QStringLiteral("Чек не печатается"))
                                    : rig.push(event, Json::parse(payload.toStdString()));
        auto after = probe(*rig.database);
        await(std::move(writing));
        await(rig.repository->outbox().whenIdle());
        QVERIFY2(after.result().first > before.result().first, "nothing was written");
        QCOMPARE(after.result().second > before.result().second, synced);
    }

    void aPowerCutTakesOnlyTheNewestCopies_data()
    {
        QTest::addColumn<bool>("cashierFirst");
        QTest::addColumn<QStringList>("afterTheCut");
        QTest::addColumn<QStringList>("afterTheSync");
        QTest::newRow("the cashier wrote before the pushed replies")
            << true << QStringList{"Первый", "Второй", "Жду ответа"}
            << QStringList{"Первый", "Второй", "Жду ответа", "Третий", "Четвёртый"};
        // Her message's sync put the copies before it on the disk too.
        const QStringList all{"Первый", "Второй", "Третий", "Четвёртый", "Жду ответа"};
        QTest::newRow("the cashier wrote after them") << false << all << all;
    }

    void aPowerCutTakesOnlyTheNewestCopies()
    {
        QFETCH(bool, cashierFirst);
        QFETCH(QStringList, afterTheCut);
        QFETCH(QStringList, afterTheSync);
        SyncRig rig;
        await(rig.repository->bindTo(rig.terminalId));
        rig.supportSays(QStringLiteral("Первый"));
        rig.supportSays(QStringLiteral("Второй"));
        await(rig.repository->sync());
        if (cashierFirst)
            rig.deliver(QStringLiteral("Жду ответа"));
        rig.supportSays(QStringLiteral("Третий"));
        rig.supportSays(QStringLiteral("Четвёртый"));
        // The replies arrive as the push brings them: the client API's forms of the message
        // and its ticket.
        const ApiResponse messages = await(rig.api->get(QStringLiteral("/messages")));
        const ApiResponse tickets = await(rig.api->get(QStringLiteral("/tickets")));
        for (const Json &message : messages.body["data"]) {
            if (message["author_kind"] == "support" &&
                (message["body"] == "Третий" || message["body"] == "Четвёртый"))
                await(rig.push(QStringLiteral("MessageCreated"),
                               Json{{"message", message}, {"ticket", tickets.body["data"][0]}}));
        }
        if (!cashierFirst)
            rig.deliver(QStringLiteral("Жду ответа"));
        QCOMPARE(rig.messages().size(), size_t(5));

        const PowerCutVfs::Disk disk = vfs.cut();
        rig.repository.reset();
        rig.database.reset();
        PowerCutVfs::restore(disk, rig.databasePath);
        rig.database = std::make_unique<ChatDatabase>(rig.databasePath);
        rig.connect(rig.desk.apiUrl());

        const std::vector<LocalMessage> kept = rig.messages();
        QCOMPARE(bodies(kept), afterTheCut);
        // No cursor got ahead of what is stored: the next page starts at or below every loss.
        const std::optional<qint64> cursor =
            wait(rig.database->run([](ChatStore &s) { return NewMessageCursor::next(s); }));
        QVERIFY(cursor);
        for (qint64 seq = 1; seq <= *cursor; ++seq)
            QVERIFY(std::any_of(kept.begin(), kept.end(),
                                [seq](const LocalMessage &m) { return m.serverSeq == seq; }));

        await(rig.repository->sync());
        QCOMPARE(bodies(rig.messages()), afterTheSync);
    }
};

QTEST_GUILESS_MAIN(WriteDurabilityTest)
#include "tst_write_durability.moc"
