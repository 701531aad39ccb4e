#include "features/chat/store/ChatStore.h"

#include "features/chat/store/DatabaseError.h"
#include "features/chat/store/FeedReads.h"

#include <algorithm>

using namespace ChatRowCodec;

namespace {

QByteArray quoted(const char *name)
{
    return '"' + QByteArray(name) + '"';
}

std::optional<QString> present(const Column<QString> &column)
{
    return column.present() ? std::optional(column.value()) : std::nullopt;
}

bool isLocalId(const QString &id)
{
    return id.startsWith(QLatin1String("local:"));
}

} // namespace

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

std::optional<QString> ChatStore::attachmentOwner(const QString &attachmentId)
{
    static const QByteArray sql =
        "SELECT \"message_id\" FROM \"local_attachments\" WHERE \"id\" = ?1";
    auto s = _connection.prepare(sql);
    s.bind(1, attachmentId);
    return s.step() ? std::optional(s.text(0)) : std::nullopt;
}

int ChatStore::changedRows(ChatTable table, int rows)
{
    changed(table, rows);
    return rows;
}

ChatChanges ChatStore::takeChanges()
{
    return _transactions.take();
}

void ChatStore::markChanged(ChatTables tables)
{
    _transactions.changedEverything(tables);
}

std::optional<qint64> ChatStore::lastServerSeq()
{
    auto s = _connection.prepare("SELECT MAX(\"server_seq\") FROM \"local_messages\"");
    return s.step() ? s.optionalInteger(0) : std::nullopt;
}

std::optional<qint64> ChatStore::firstServerSeq()
{
    auto s = _connection.prepare("SELECT MIN(\"server_seq\") FROM \"local_messages\"");
    return s.step() ? s.optionalInteger(0) : std::nullopt;
}

std::optional<QString> ChatStore::getSync(const QString &key)
{
    auto s = _connection.prepare("SELECT \"value\" FROM \"sync_state\" WHERE \"key\" = ?1");
    s.bind(1, key);
    return s.step() ? std::optional(s.text(0)) : std::nullopt;
}

void ChatStore::setSync(const QString &key, const QString &value)
{
    SyncStatePatch row;
    row.key = key;
    row.value = value;
    upsert(row);
}

void ChatStore::wipe()
{
    transaction([](ChatStore &store) {
        for (const ChatTableSpec *table : {&attachments, &messages, &tickets, &syncState}) {
            auto s = store._connection.prepare("DELETE FROM " + quoted(table->name));
            store.changed(table->table, s.run());
        }
    });
}

void ChatStore::upsertFromServer(const MessagePatch &row)
{
    if (!row.id.present())
        RowWriter::missingColumn(messages, "id");
    transaction([&](ChatStore &store) { store.replaceFromServer(row); });
}

void ChatStore::replaceFromServer(const MessagePatch &row)
{
    if (row.clientMessageId.present() && row.clientMessageId.value()) {
        // Looked up first and deleted by id, so a feed drops just these rows: a DELETE with
        // RETURNING cost several times as much even when it found nothing, as nearly always.
        static const QByteArray sql = "SELECT \"id\" FROM \"local_messages\" WHERE "
                                      "\"client_message_id\" = ?1 AND \"id\" <> ?2";
        QStringList replaced;
        {
            auto s = _connection.prepare(sql);
            s.bind(1, *row.clientMessageId.value()).bind(2, row.id.value());
            while (s.step())
                replaced << s.text(0);
        }
        for (const QString &id : std::as_const(replaced))
            deleteMessage(id);
    }
    upsert(row);
}

std::vector<LocalAttachment> ChatStore::attachmentsOf(const QString &messageId)
{
    static const QByteArray sql = selectAll(attachments) + " WHERE \"message_id\" = ?1";
    auto s = _connection.prepare(sql);
    s.bind(1, messageId);
    return readAll<LocalAttachment>(s, readAttachment);
}

int ChatStore::rebindAttachments(const QString &from, const QString &to)
{
    auto s = _connection.prepare(
        "UPDATE \"local_attachments\" SET \"message_id\" = ?2 WHERE \"message_id\" = ?1");
    s.bind(1, from).bind(2, to);
    const int rows = s.run();
    changedMessage(ChatTable::attachments, rows, from);
    changedMessage(ChatTable::attachments, rows, to);
    return rows;
}

std::vector<LocalMessage> ChatStore::outgoing()
{
    auto s = _connection.prepare(
        selectAll(messages) + " WHERE \"status\" IN ('queued', 'failed') ORDER BY \"created_at\"");
    return readAll<LocalMessage>(s, readMessage);
}

int ChatStore::waitingToSendCount()
{
    auto s = _connection.prepare("SELECT count(*) FROM \"local_messages\" "
                                 "WHERE \"status\" IN ('queued', 'sending', 'failed')");
    s.step();
    return int(s.integer(0));
}

bool ChatStore::hasMessage(const QString &id)
{
    auto s = _connection.prepare("SELECT 1 FROM \"local_messages\" WHERE \"id\" = ?1");
    s.bind(1, id);
    return s.step();
}

void ChatStore::saveServerMessage(const ServerMessage &message)
{
    if (!message.row.id.present())
        RowWriter::missingColumn(messages, "id");
    transaction([&](ChatStore &s) {
        // One read of what the message has tells where each of its attachments belongs now and
        // whether staged rows are left to drop; a page of the sync then costs a statement per row
        // it writes, not a few lookups more.
        QHash<QString, std::optional<QString>> copies;
        QSet<QString> own;
        bool staged = false;
        for (const LocalAttachment &stored : s.attachmentsOf(message.id)) {
            own.insert(stored.id);
            staged = staged || isLocalId(stored.id);
            if (stored.uploadId)
                copies.insert(*stored.uploadId, stored.localPath);
        }
        for (AttachmentPatch attachment : message.attachments) {
            attachment.messageId = message.id;
            attachment.localPath = copies.value(attachment.id.value());
            const QString &id = attachment.id.value();
            staged = staged || isLocalId(id);
            if (own.contains(id)) {
                s.upsertAttachment(attachment, message.id);
            } else if (const int added = s._rows.insertIfNew(attachments, values(attachment))) {
                s.changedMessage(ChatTable::attachments, added, message.id);
            } else {
                s.upsert(attachment); // stored under another message: both feeds hear of it
            }
        }
        if (staged)
            s.deleteAttachmentsOf(message.id, /*localOnly=*/true);
        if (message.deleted)
            s.deleteAttachmentsOf(message.id);
        s.replaceFromServer(message.row);
    });
}

int ChatStore::requeueInterrupted()
{
    // Nothing is being delivered when this runs (at sign-in), so a row still `sending` or
    // `uploading` was cut off by the end of an earlier run. Left so, no delivery would ever take
    // it up again and the cashier's message would be lost; the server deduplicates by client id,
    // so a resend is safe.
    return transaction([](ChatStore &store) {
        auto messages = store._connection.prepare(
            "UPDATE \"local_messages\" SET \"status\" = 'queued' WHERE \"status\" = 'sending'");
        const int requeued = store.changedRows(ChatTable::messages, messages.run());
        auto files = store._connection.prepare("UPDATE \"local_attachments\" SET \"status\" = "
                                               "'pending' WHERE \"status\" = 'uploading'");
        store.changed(ChatTable::attachments, files.run());
        return requeued;
    });
}

int ChatStore::markOwnRead(qint64 upToSeq)
{
    auto s = _connection.prepare(
        "UPDATE \"local_messages\" SET \"status\" = 'read' WHERE \"author_kind\" = 'terminal' "
        "AND \"status\" = 'delivered' AND \"server_seq\" <= ?1");
    s.bind(1, upToSeq);
    const int rows = s.run();
    changed(ChatTable::messages, rows);
    return rows;
}

std::vector<LocalMessage> ChatStore::messagesInFeedOrder()
{
    return FeedReads::all(_connection);
}

std::vector<LocalMessage> ChatStore::newestInFeedOrder(int count)
{
    return FeedReads::newest(_connection, count);
}

std::vector<LocalMessage> ChatStore::feedWindow(const FeedFilter &filter, int count)
{
    return FeedReads::window(_connection, filter, count);
}

std::vector<LocalMessage> ChatStore::messagesWithIds(const QSet<QString> &ids)
{
    return FeedReads::messagesWithIds(_connection, ids);
}

std::vector<LocalAttachment> ChatStore::attachmentsOfMessages(const QSet<QString> &ids)
{
    return FeedReads::attachmentsOf(_connection, ids);
}

std::vector<LocalTicket> ChatStore::ticketsByLastMessage()
{
    auto s = _connection.prepare(selectAll(tickets) + " ORDER BY \"last_message_at\" DESC");
    return readAll<LocalTicket>(s, readTicket);
}

std::vector<LocalAttachment> ChatStore::allAttachments()
{
    auto s = _connection.prepare(selectAll(attachments));
    return readAll<LocalAttachment>(s, readAttachment);
}

std::optional<LocalMessage> ChatStore::message(const QString &id)
{
    auto s = _connection.prepare(selectAll(messages) + " WHERE \"id\" = ?1");
    s.bind(1, id);
    return s.step() ? std::optional(readMessage(s)) : std::nullopt;
}

std::optional<LocalAttachment> ChatStore::attachment(const QString &id)
{
    auto s = _connection.prepare(selectAll(attachments) + " WHERE \"id\" = ?1");
    s.bind(1, id);
    return s.step() ? std::optional(readAttachment(s)) : std::nullopt;
}

std::optional<LocalTicket> ChatStore::ticket(const QString &id)
{
    auto s = _connection.prepare(selectAll(tickets) + " WHERE \"id\" = ?1");
    s.bind(1, id);
    return s.step() ? std::optional(readTicket(s)) : std::nullopt;
}

void ChatStore::insert(const MessagePatch &row)
{
    changedMessage(messages.table, _rows.insert(messages, values(row)), present(row.id));
}
void ChatStore::insert(const AttachmentPatch &row)
{
    changedMessage(attachments.table, _rows.insert(attachments, values(row)),
                   present(row.messageId));
}
void ChatStore::insert(const TicketPatch &row)
{
    changed(tickets.table, _rows.insert(tickets, values(row)));
}
void ChatStore::insert(const SyncStatePatch &row)
{
    changed(syncState.table, _rows.insert(syncState, values(row)));
}

void ChatStore::upsert(const MessagePatch &row)
{
    changedMessage(messages.table, _rows.upsert(messages, values(row)), present(row.id));
}
void ChatStore::upsert(const AttachmentPatch &row)
{
    upsertAttachment(row, row.id.present() ? attachmentOwner(row.id.value()) : std::nullopt);
}

void ChatStore::upsertAttachment(const AttachmentPatch &row, const std::optional<QString> &before)
{
    const int rows = _rows.upsert(attachments, values(row));
    // A row that was not stored is inserted, which needs its message id: the new row is named by
    // it, not counted as a change to any message.
    std::optional<QString> after = present(row.messageId);
    if (!after)
        after = before;
    if (before && before != after)
        changedMessage(attachments.table, rows, before);
    changedMessage(attachments.table, rows, after);
}
void ChatStore::upsert(const TicketPatch &row)
{
    changed(tickets.table, _rows.upsert(tickets, values(row)));
}
void ChatStore::upsert(const SyncStatePatch &row)
{
    changed(syncState.table, _rows.upsert(syncState, values(row)));
}

int ChatStore::update(const QString &id, const MessagePatch &row)
{
    const int rows = _rows.update(messages, id, values(row));
    changedMessage(messages.table, rows, row.id.present() ? row.id.value() : id);
    if (row.id.present())
        changedMessage(messages.table, rows, id);
    return rows;
}
int ChatStore::update(const QString &id, const AttachmentPatch &row)
{
    const std::optional<QString> before = attachmentOwner(id);
    const int rows = _rows.update(attachments, id, values(row));
    changedMessage(attachments.table, rows, before);
    if (row.messageId.present())
        changedMessage(attachments.table, rows, row.messageId.value());
    return rows;
}
int ChatStore::update(const QString &id, const TicketPatch &row)
{
    return changedRows(tickets.table, _rows.update(tickets, id, values(row)));
}

int ChatStore::deleteMessage(const QString &id)
{
    const int rows = _rows.remove(messages, id);
    changedMessage(messages.table, rows, id);
    return rows;
}
int ChatStore::deleteAttachment(const QString &id)
{
    const std::optional<QString> owner = attachmentOwner(id);
    const int rows = _rows.remove(attachments, id);
    changedMessage(attachments.table, rows, owner);
    return rows;
}
int ChatStore::deleteTicket(const QString &id)
{
    return changedRows(tickets.table, _rows.remove(tickets, id));
}

int ChatStore::deleteAttachmentsOf(const QString &messageId, bool localOnly)
{
    QByteArray sql = "DELETE FROM \"local_attachments\" WHERE \"message_id\" = ?1";
    if (localOnly)
        sql += " AND substr(\"id\", 1, 6) = 'local:'";
    auto s = _connection.prepare(sql);
    s.bind(1, messageId);
    const int rows = s.run();
    changedMessage(ChatTable::attachments, rows, messageId);
    return rows;
}
