#include "features/chat/store/ChatStore.h"

#include "features/chat/store/DatabaseError.h"

#include <algorithm>

using namespace ChatRowCodec;

namespace {

QByteArray quoted(const char *name)
{
    return '"' + QByteArray(name) + '"';
}

QByteArray selectAll(const ChatTableSpec &table)
{
    return "SELECT " + QByteArray(table.columns) + " FROM " + quoted(table.name);
}

template <typename Row, typename Read>
std::vector<Row> readAll(SqliteStatement &statement, Read read)
{
    std::vector<Row> rows;
    while (statement.step())
        rows.push_back(read(statement));
    return rows;
}

} // namespace

ChatStore::ChatStore(const QString &path)
    : _connection(path)
    , _rows(_connection)
{
    // Waiting for locks comes first: switching a new file to WAL needs it to itself, and another
    // process that happens to read the file then (a second instance, a backup) must not fail the
    // start-up with "database is locked".
    _connection.exec("PRAGMA busy_timeout = 5000");
    // WAL with synchronous=FULL: every commit is on the disk before it is reported, so a message
    // that shows in the feed survives a killed process or a power cut, at one sync per commit.
    _connection.exec("PRAGMA journal_mode = WAL");
    _connection.exec("PRAGMA synchronous = FULL");
    _upgrade = ChatSchema::apply(_connection);
}

// Transaction control goes through the statement cache: a page of the sync opens and releases
// a savepoint per message.
void ChatStore::begin()
{
    if (_depth == 0)
        _connection.prepare("BEGIN IMMEDIATE").run();
    else
        _connection.prepare("SAVEPOINT s" + QByteArray::number(_depth)).run();
    ++_depth;
}

void ChatStore::commit()
{
    if (_depth == 1) {
        _connection.prepare("COMMIT").run();
        _committed |= _uncommitted;
        _uncommitted = {};
    } else {
        _connection.prepare("RELEASE s" + QByteArray::number(_depth - 1)).run();
    }
    --_depth;
}

void ChatStore::rollback()
{
    --_depth;
    try {
        if (_depth == 0) {
            _connection.prepare("ROLLBACK").run();
            _uncommitted = {};
        } else {
            const QByteArray name = "s" + QByteArray::number(_depth);
            _connection.prepare("ROLLBACK TO " + name).run();
            _connection.prepare("RELEASE " + name).run();
        }
    } catch (const DatabaseError &) {
        // SQLite may have rolled back by itself (an I/O error, a full disk); the first error is
        // the one the caller needs to see.
    }
}

void ChatStore::changed(ChatTable table, int rows)
{
    if (rows == 0)
        return;
    if (_depth == 0)
        _committed |= table;
    else
        _uncommitted |= table;
}

int ChatStore::changedRows(ChatTable table, int rows)
{
    changed(table, rows);
    return rows;
}

ChatTables ChatStore::takeChanges()
{
    return std::exchange(_committed, ChatTables());
}

void ChatStore::markChanged(ChatTables tables)
{
    _committed |= tables;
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
    SyncStateCompanion row;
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

void ChatStore::upsertFromServer(const LocalMessagesCompanion &row)
{
    if (!row.id.present())
        RowWriter::missingColumn(messages, "id");
    transaction([&](ChatStore &store) {
        if (row.clientMessageId.present() && row.clientMessageId.value()) {
            auto s = store._connection.prepare("DELETE FROM \"local_messages\" WHERE "
                                               "\"client_message_id\" = ?1 AND \"id\" <> ?2");
            s.bind(1, *row.clientMessageId.value()).bind(2, row.id.value());
            store.changed(ChatTable::messages, s.run());
        }
        store.upsert(row);
    });
}

std::vector<LocalAttachment> ChatStore::attachmentsOf(const QString &messageId)
{
    auto s = _connection.prepare(selectAll(attachments) + " WHERE \"message_id\" = ?1");
    s.bind(1, messageId);
    return readAll<LocalAttachment>(s, readAttachment);
}

int ChatStore::rebindAttachments(const QString &from, const QString &to)
{
    auto s = _connection.prepare(
        "UPDATE \"local_attachments\" SET \"message_id\" = ?2 WHERE \"message_id\" = ?1");
    s.bind(1, from).bind(2, to);
    const int rows = s.run();
    changed(ChatTable::attachments, rows);
    return rows;
}

std::vector<LocalMessage> ChatStore::outgoing()
{
    auto s = _connection.prepare(
        selectAll(messages) + " WHERE \"status\" IN ('queued', 'failed') ORDER BY \"created_at\"");
    return readAll<LocalMessage>(s, readMessage);
}

bool ChatStore::hasMessage(const QString &id)
{
    auto s = _connection.prepare("SELECT 1 FROM \"local_messages\" WHERE \"id\" = ?1");
    s.bind(1, id);
    return s.step();
}

void ChatStore::saveServerMessage(const ServerMessage &message)
{
    transaction([&](ChatStore &s) {
        QHash<QString, std::optional<QString>> copies;
        for (const LocalAttachment &staged : s.attachmentsOf(message.id)) {
            if (staged.uploadId)
                copies.insert(*staged.uploadId, staged.localPath);
        }
        for (LocalAttachmentsCompanion attachment : message.attachments) {
            attachment.messageId = message.id;
            attachment.localPath = copies.value(attachment.id.value());
            s.upsert(attachment);
        }
        s.deleteAttachmentsOf(message.id, /*localOnly=*/true);
        if (message.deleted)
            s.deleteAttachmentsOf(message.id);
        s.upsertFromServer(message.row);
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
    // Sorted here rather than by SQLite: its sorter copies whole rows and took longer than
    // reading them.
    auto s = _connection.prepare(selectAll(messages));
    auto rows = readAll<LocalMessage>(s, readMessage);
    const auto before = [](const LocalMessage &a, const LocalMessage &b) {
        if (a.serverSeq.has_value() != b.serverSeq.has_value())
            return a.serverSeq.has_value();
        if (a.serverSeq != b.serverSeq)
            return *a.serverSeq < *b.serverSeq;
        return a.createdAt < b.createdAt;
    };
    // Rows mostly arrive in sequence order already.
    if (!std::is_sorted(rows.begin(), rows.end(), before))
        std::stable_sort(rows.begin(), rows.end(), before);
    return rows;
}

std::vector<LocalMessage> ChatStore::newestInFeedOrder(int count)
{
    // Local messages come last in the feed, so the newest end holds them first, then the highest
    // sequence numbers.
    auto local = _connection.prepare(selectAll(messages) +
                                     " WHERE \"server_seq\" IS NULL ORDER BY \"created_at\" DESC, "
                                     "\"rowid\" DESC LIMIT " +
                                     QByteArray::number(count));
    std::vector<LocalMessage> rows = readAll<LocalMessage>(local, readMessage);
    const int delivered = count - int(rows.size());
    if (delivered > 0) {
        auto sequenced = _connection.prepare(selectAll(messages) +
                                             " WHERE \"server_seq\" IS NOT NULL ORDER BY "
                                             "\"server_seq\" DESC LIMIT " +
                                             QByteArray::number(delivered));
        std::vector<LocalMessage> more = readAll<LocalMessage>(sequenced, readMessage);
        rows.insert(rows.end(), std::make_move_iterator(more.begin()),
                    std::make_move_iterator(more.end()));
    }
    std::reverse(rows.begin(), rows.end());
    return rows;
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

void ChatStore::insert(const LocalMessagesCompanion &row)
{
    changed(messages.table, _rows.insert(messages, values(row)));
}
void ChatStore::insert(const LocalAttachmentsCompanion &row)
{
    changed(attachments.table, _rows.insert(attachments, values(row)));
}
void ChatStore::insert(const LocalTicketsCompanion &row)
{
    changed(tickets.table, _rows.insert(tickets, values(row)));
}
void ChatStore::insert(const SyncStateCompanion &row)
{
    changed(syncState.table, _rows.insert(syncState, values(row)));
}

void ChatStore::upsert(const LocalMessagesCompanion &row)
{
    changed(messages.table, _rows.upsert(messages, values(row)));
}
void ChatStore::upsert(const LocalAttachmentsCompanion &row)
{
    changed(attachments.table, _rows.upsert(attachments, values(row)));
}
void ChatStore::upsert(const LocalTicketsCompanion &row)
{
    changed(tickets.table, _rows.upsert(tickets, values(row)));
}
void ChatStore::upsert(const SyncStateCompanion &row)
{
    changed(syncState.table, _rows.upsert(syncState, values(row)));
}

int ChatStore::update(const QString &id, const LocalMessagesCompanion &row)
{
    return changedRows(messages.table, _rows.update(messages, id, values(row)));
}
int ChatStore::update(const QString &id, const LocalAttachmentsCompanion &row)
{
    return changedRows(attachments.table, _rows.update(attachments, id, values(row)));
}
int ChatStore::update(const QString &id, const LocalTicketsCompanion &row)
{
    return changedRows(tickets.table, _rows.update(tickets, id, values(row)));
}

int ChatStore::deleteMessage(const QString &id)
{
    return changedRows(messages.table, _rows.remove(messages, id));
}
int ChatStore::deleteAttachment(const QString &id)
{
    return changedRows(attachments.table, _rows.remove(attachments, id));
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
    changed(ChatTable::attachments, rows);
    return rows;
}
