/*
 * Reads and writes the rows of `local_messages`. A single-row write turns the patch into its
 * present columns, hands them to the store's writer, then reports the row count and the message id
 * to `changedMessage`. The server path builds on these writes: inside one transaction it saves the
 * attachments, removes a local row with the same client id and upserts the server's row.
 * `markOwnRead` works differently: one statement updates many rows, and only the table and the
 * count are reported.
 */
#include "features/chat/store/MessageRows.h"

#include "features/chat/store/AttachmentRows.h"
#include "features/chat/store/ChatStore.h"
#include "features/chat/store/MessageTable.h"

#include <QStringList>

namespace {

const TableLayout &layout()
{
    return TableColumns::layoutOf<MessageTable>();
}

std::optional<QString> presentId(const MessagePatch &row)
{
    return row.id.present() ? std::optional(row.id.value()) : std::nullopt;
}

/// Drops the local row of an outgoing message that the server's copy replaces, then writes the
/// server's row; the caller holds the savepoint that makes both one change.
void replaceFromServer(ChatStore &store, const MessagePatch &row)
{
    // The client id must be both present in the patch and not null. If local row "a" and server
    // row "s" share client id "c", "a" is deleted and "s" written; when "s" arrives again, the
    // `<>` condition skips it and nothing is deleted.
    if (row.clientMessageId.present() && row.clientMessageId.value()) {
        // Looked up first and deleted by id, so a feed drops just these rows: a DELETE with
        // RETURNING cost several times as much even when it found nothing, as nearly always.
        static const QByteArray sql = "SELECT \"id\" FROM \"local_messages\" WHERE "
                                      "\"client_message_id\" = ?1 AND \"id\" <> ?2";
        QStringList replaced;
        {
            // This block ends the select before the first delete, so no row is removed while the
            // same table is still being read.
            auto s = store.connection().prepare(sql);
            s.bind(1, *row.clientMessageId.value()).bind(2, row.id.value());
            while (s.step())
                replaced << s.text(0);
        }
        for (const QString &id : std::as_const(replaced))
            MessageRows::remove(store, id);
    }
    MessageRows::upsert(store, row);
}

// MAX and MIN yield one row even for an empty table, with NULL in it. "None" therefore normally
// comes from the null column, not from a missing row.
std::optional<qint64> seqBound(ChatStore &store, const QByteArray &sql)
{
    auto s = store.connection().prepare(sql);
    return s.step() ? s.optionalInteger(0) : std::nullopt;
}

} // namespace

namespace MessageRows {

void insert(ChatStore &store, const MessagePatch &row)
{
    const int rows = store.writer().insert(layout(), TableColumns::present<MessageTable>(row));
    store.changedMessage(ChatTable::messages, rows, presentId(row));
}

void upsert(ChatStore &store, const MessagePatch &row)
{
    const int rows = store.writer().upsert(layout(), TableColumns::present<MessageTable>(row));
    store.changedMessage(ChatTable::messages, rows, presentId(row));
}

int update(ChatStore &store, const QString &id, const MessagePatch &row)
{
    const int rows = store.writer().update(layout(), id, TableColumns::present<MessageTable>(row));
    // A new id renames the message: the feed hears of both.
    store.changedMessage(ChatTable::messages, rows, row.id.present() ? row.id.value() : id);
    if (row.id.present())
        store.changedMessage(ChatTable::messages, rows, id);
    return rows;
}

int remove(ChatStore &store, const QString &id)
{
    const int rows = store.writer().remove(layout(), id);
    store.changedMessage(ChatTable::messages, rows, id);
    return rows;
}

std::optional<LocalMessage> find(ChatStore &store, const QString &id)
{
    static const QByteArray sql = TableColumns::selectAll<MessageTable>() + " WHERE \"id\" = ?1";
    auto s = store.connection().prepare(sql);
    s.bind(1, id);
    return s.step() ? std::optional(TableColumns::read<MessageTable>(s)) : std::nullopt;
}

bool contains(ChatStore &store, const QString &id)
{
    auto s = store.connection().prepare("SELECT 1 FROM \"local_messages\" WHERE \"id\" = ?1");
    s.bind(1, id);
    return s.step();
}

std::optional<qint64> lastServerSeq(ChatStore &store)
{
    return seqBound(store, "SELECT MAX(\"server_seq\") FROM \"local_messages\"");
}

std::optional<qint64> firstServerSeq(ChatStore &store)
{
    return seqBound(store, "SELECT MIN(\"server_seq\") FROM \"local_messages\"");
}

void saveFromServer(ChatStore &store, const ServerMessage &message)
{
    // Checked before the transaction opens, so a row without an id raises the error with nothing
    // written. `replaceFromServer` reads the id unconditionally and relies on this.
    if (!message.row.id.present())
        RowWriter::missingColumn(layout(), "id");
    store.transaction([&](ChatStore &s) {
        AttachmentRows::saveFromServer(s, message.id, message.attachments, message.deleted);
        replaceFromServer(s, message.row);
    });
}

int markOwnRead(ChatStore &store, qint64 upToSeq)
{
    // Local rows with a null `server_seq` never satisfy `<=`. With `upToSeq` 40, own delivered
    // messages 38 and 40 become read and 41 stays; repeating the call changes 0 rows, since those
    // are no longer `delivered`.
    auto s = store.connection().prepare(
        "UPDATE \"local_messages\" SET \"status\" = 'read' WHERE \"author_kind\" = 'terminal' "
        "AND \"status\" = 'delivered' AND \"server_seq\" <= ?1");
    s.bind(1, upToSeq);
    const int rows = s.run();
    store.changed(ChatTable::messages, rows);
    return rows;
}

} // namespace MessageRows
