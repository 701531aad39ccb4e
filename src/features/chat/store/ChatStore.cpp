#include "features/chat/store/ChatStore.h"

#include "features/chat/store/AttachmentTable.h"
#include "features/chat/store/MessageTable.h"
#include "features/chat/store/SearchRows.h"
#include "features/chat/store/SyncStateTable.h"
#include "features/chat/store/TicketTable.h"

ChatStore::ChatStore(const QString &path)
    : _connection(path)
    , _rows(_connection)
    , _transactions(_connection)
{
    // Waiting for locks comes first: switching a new file to WAL needs it to itself, and another
    // process that happens to read the file then (a second instance, a backup) must not fail the
    // start-up with "database is locked".
    _connection.exec("PRAGMA busy_timeout = 5000");
    // WAL with synchronous=FULL: every commit is on the disk before it is reported, at one sync
    // per commit, so what the cashier wrote survives a killed process or a power cut. Jobs that
    // only copy what the server holds lower it for themselves (`setDurability`).
    _connection.exec("PRAGMA journal_mode = WAL");
    _connection.exec("PRAGMA synchronous = FULL");
    _upgrade = ChatSchema::apply(_connection);
}

void ChatStore::setDurability(WriteDurability durability)
{
    if (durability == _durability)
        return;
    // WAL keeps commits in order whichever way each was synced: a later FULL commit puts every
    // earlier NORMAL one on the disk with it, so a power cut only ever loses the newest commits.
    _connection
        .prepare(durability == WriteDurability::full ? "PRAGMA synchronous = FULL"
                                                     : "PRAGMA synchronous = NORMAL")
        .run();
    _durability = durability;
}

void ChatStore::wipe()
{
    transaction([](ChatStore &store) {
        SearchRows::clear(store);
        // Attachments before their messages, as everywhere rows of both go.
        const TableLayout *tables[] = {
            &TableColumns::layoutOf<AttachmentTable>(), &TableColumns::layoutOf<MessageTable>(),
            &TableColumns::layoutOf<TicketTable>(), &TableColumns::layoutOf<SyncStateTable>()};
        for (const TableLayout *table : tables) {
            auto s = store._connection.prepare("DELETE FROM \"" + QByteArray(table->name) + '"');
            store.changed(table->table, s.run());
        }
    });
}

void ChatStore::changed(ChatTable table, int rows)
{
    if (rows != 0)
        _transactions.changed(table);
}

void ChatStore::changedMessage(ChatTable table, int rows, const std::optional<QString> &messageId)
{
    if (rows != 0)
        _transactions.changedMessage(table, messageId);
}

ChatChanges ChatStore::takeChanges()
{
    return _transactions.take();
}

void ChatStore::markChanged(ChatTables tables)
{
    _transactions.changedEverything(tables);
}
