/*
 * Translates chat rows between their C++ structs and SQLite columns for four tables: messages,
 * attachments, tickets and the key/value sync state. On the way in, `values` turns a companion
 * into name/value pairs through `add` and the `sql` overloads, leaving out absent columns. On the
 * way out, the `read...` functions rebuild a struct from a statement's current row by column
 * position, so the column text in each table spec and the indexes in its reader must change
 * together. Times are kept as whole epoch seconds and statuses as names; a status name that cannot
 * be parsed raises `DatabaseError`.
 */
#include "ChatRowCodec.h"

#include "DatabaseError.h"

namespace ChatRowCodec {

// The order of the long column text is what `readMessage` counts on: "id" is 0, "status" is 9,
// "quick_code" is 14. A column inserted in the middle shifts every later index.
const ChatTableSpec messages{
    ChatTable::messages,
    "local_messages",
    "id",
    {"id", "author_kind", "status", "created_at"},
    "\"id\", \"client_message_id\", \"ticket_id\", \"ticket_number\", \"author_kind\", "
    "\"author_name\", \"body\", \"system_type\", \"server_seq\", \"status\", \"error\", "
    "\"created_at\", \"edited_at\", \"deleted\", \"quick_code\""};

// `readAttachment` uses these positions, from "id" at 0 to "progress" at 13.
const ChatTableSpec attachments{
    ChatTable::attachments,
    "local_attachments",
    "id",
    {"id", "message_id", "name", "mime", "bytes", "kind", "status"},
    "\"id\", \"message_id\", \"upload_id\", \"name\", \"mime\", \"bytes\", \"kind\", "
    "\"local_path\", \"width\", \"height\", \"duration\", \"has_preview\", \"status\", "
    "\"progress\""};

const ChatTableSpec tickets{
    ChatTable::tickets,
    "local_tickets",
    "id",
    {"id", "number", "status", "opened_at", "last_message_at"},
    "\"id\", \"number\", \"status\", \"subject\", \"resolution\", \"opened_at\", "
    "\"last_message_at\""};

const ChatTableSpec syncState{
    ChatTable::syncState, "sync_state", "key", {"key", "value"}, "\"key\", \"value\""};

// Rounds down to the earlier second on both sides of 1970. Plain division truncates toward zero,
// which would move negative times forward: 1999 ms gives 1, -1 ms gives -1, and -1001 ms gives
// -(2000 / 1000) = -2.
qint64 toEpochSeconds(const QDateTime &time)
{
    const qint64 ms = time.toMSecsSinceEpoch();
    return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
}

// The result is in local time whatever time zone the stored value came from, and the milliseconds
// dropped by `toEpochSeconds` do not come back.
QDateTime fromEpochSeconds(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::LocalTime);
}

namespace {

SqlValue sql(const QString &value)
{
    return value;
}
SqlValue sql(qint64 value)
{
    return value;
}
SqlValue sql(bool value)
{
    return qint64(value ? 1 : 0);
}
SqlValue sql(const QDateTime &value)
{
    return toEpochSeconds(value);
}
// Storing the name keeps old rows readable when enumerators are reordered, but a renamed status
// makes `readMessage` raise on rows already written.
SqlValue sql(MessageStatus value)
{
    return messageStatusName(value);
}
SqlValue sql(AttachmentStatus value)
{
    return attachmentStatusName(value);
}
// Must stay below the plain overloads: for built-in and Qt types, the inner `sql` call finds only
// those declared before this template.
template <typename T> SqlValue sql(const std::optional<T> &value)
{
    return value ? sql(*value) : SqlValue();
}

// Absent and empty differ here: an absent column adds no pair, while a present one holding an
// empty optional adds a pair with a default `SqlValue`.
template <typename T> void add(ColumnValues &out, const char *name, const Column<T> &column)
{
    if (column.present())
        out.emplace_back(name, sql(column.value()));
}

std::optional<QDateTime> optionalTime(const SqliteStatement &statement, int column)
{
    if (statement.isNull(column))
        return std::nullopt;
    return fromEpochSeconds(statement.integer(column));
}

// Being `[[noreturn]]`, it lets the readers dereference the parsed status right after the check.
[[noreturn]] void unknownName(const char *column, const QString &name)
{
    throw DatabaseError(
        QStringLiteral("В истории чата неизвестное значение «%1» в поле %2").arg(name, column));
}

} // namespace

// The pairs follow table order, and 15 is the full column count, so even a complete row fits
// without reallocation.
ColumnValues values(const LocalMessagesCompanion &row)
{
    ColumnValues out;
    out.reserve(15);
    add(out, "id", row.id);
    add(out, "client_message_id", row.clientMessageId);
    add(out, "ticket_id", row.ticketId);
    add(out, "ticket_number", row.ticketNumber);
    add(out, "author_kind", row.authorKind);
    add(out, "author_name", row.authorName);
    add(out, "body", row.body);
    add(out, "system_type", row.systemType);
    add(out, "server_seq", row.serverSeq);
    add(out, "status", row.status);
    add(out, "error", row.error);
    add(out, "created_at", row.createdAt);
    add(out, "edited_at", row.editedAt);
    add(out, "deleted", row.deleted);
    add(out, "quick_code", row.quickCode);
    return out;
}

ColumnValues values(const LocalAttachmentsCompanion &row)
{
    ColumnValues out;
    out.reserve(14);
    add(out, "id", row.id);
    add(out, "message_id", row.messageId);
    add(out, "upload_id", row.uploadId);
    add(out, "name", row.name);
    add(out, "mime", row.mime);
    add(out, "bytes", row.bytes);
    add(out, "kind", row.kind);
    add(out, "local_path", row.localPath);
    add(out, "width", row.width);
    add(out, "height", row.height);
    add(out, "duration", row.duration);
    add(out, "has_preview", row.hasPreview);
    add(out, "status", row.status);
    add(out, "progress", row.progress);
    return out;
}

ColumnValues values(const LocalTicketsCompanion &row)
{
    ColumnValues out;
    out.reserve(7);
    add(out, "id", row.id);
    add(out, "number", row.number);
    add(out, "status", row.status);
    add(out, "subject", row.subject);
    add(out, "resolution", row.resolution);
    add(out, "opened_at", row.openedAt);
    add(out, "last_message_at", row.lastMessageAt);
    return out;
}

ColumnValues values(const SyncStateCompanion &row)
{
    ColumnValues out;
    add(out, "key", row.key);
    add(out, "value", row.value);
    return out;
}

// Only the status is checked against known names; `authorKind` and `systemType` pass through as
// stored text.
LocalMessage readMessage(const SqliteStatement &s)
{
    LocalMessage row;
    row.id = s.text(0);
    row.clientMessageId = s.optionalText(1);
    row.ticketId = s.optionalText(2);
    row.ticketNumber = s.optionalInteger(3);
    row.authorKind = s.text(4);
    row.authorName = s.optionalText(5);
    row.body = s.optionalText(6);
    row.systemType = s.optionalText(7);
    row.serverSeq = s.optionalInteger(8);
    const QString status = s.text(9);
    const auto parsed = messageStatusFromName(status);
    if (!parsed)
        unknownName("local_messages.status", status);
    row.status = *parsed;
    row.error = s.optionalText(10);
    row.createdAt = fromEpochSeconds(s.integer(11));
    // A null stays an empty optional, so a message without an edit time is not given one in 1970.
    row.editedAt = optionalTime(s, 12);
    row.deleted = s.integer(13) != 0;
    row.quickCode = s.optionalText(14);
    return row;
}

LocalAttachment readAttachment(const SqliteStatement &s)
{
    LocalAttachment row;
    row.id = s.text(0);
    row.messageId = s.text(1);
    row.uploadId = s.optionalText(2);
    row.name = s.text(3);
    row.mime = s.text(4);
    row.bytes = s.integer(5);
    row.kind = s.text(6);
    row.localPath = s.optionalText(7);
    row.width = s.optionalInteger(8);
    row.height = s.optionalInteger(9);
    row.duration = s.optionalInteger(10);
    row.hasPreview = s.integer(11) != 0;
    const QString status = s.text(12);
    const auto parsed = attachmentStatusFromName(status);
    if (!parsed)
        unknownName("local_attachments.status", status);
    row.status = *parsed;
    row.progress = s.integer(13);
    return row;
}

// The ticket status stays plain text, so an unfamiliar one is returned as it is instead of
// raising.
LocalTicket readTicket(const SqliteStatement &s)
{
    LocalTicket row;
    row.id = s.text(0);
    row.number = s.integer(1);
    row.status = s.text(2);
    row.subject = s.optionalText(3);
    row.resolution = s.optionalText(4);
    row.openedAt = fromEpochSeconds(s.integer(5));
    row.lastMessageAt = fromEpochSeconds(s.integer(6));
    return row;
}

} // namespace ChatRowCodec
