// Which writes of the chat store wait for the disk: every job is synced before it is reported
// unless it says it only copies what the server holds. Real files through a file system shim that
// records what was synced (support/PowerCutVfs.h).
#include "support/PowerCutVfs.h"
#include "support/ChatStoreSupport.h"

#include <QTest>

using namespace ChatStoreSupport;

Q_DECLARE_METATYPE(WriteDurability)

namespace {

int synchronousNow(ChatStore &store)
{
    auto s = store.connection().prepare("PRAGMA synchronous");
    return s.step() ? int(s.integer(0)) : -1;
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
        wait(db.run([](ChatStore &s) { s.setSync(QStringLiteral("earlier"), QStringLiteral("1")); },
                    before));
        const auto [writes, syncs] = wait(probe(db));
        const auto write = [](ChatStore &s) {
            s.setSync(QStringLiteral("key"), QStringLiteral("value"));
            return synchronousNow(s);
        };
        const int seen =
            wait(inTransaction ? db.transaction(write, durability) : db.run(write, durability));
        QCOMPARE(seen, synchronous);
        QVERIFY(vfs.walWrites() > writes);
        QCOMPARE(vfs.walSyncs() > syncs, synced);
    }
};

QTEST_GUILESS_MAIN(WriteDurabilityTest)
#include "tst_write_durability.moc"
