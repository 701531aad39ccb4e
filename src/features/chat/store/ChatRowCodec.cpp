/*
 * Translates chat rows to and from SQLite values. On the way in, a patch passes column by column
 * through a Collector, which keeps the present ones with their table position; on the way out, a
 * reader takes each field from a fixed position in the statement. The column lists, the order of
 * the add() calls and the readers' indexes therefore have to change together. Statuses are stored
 * as names, and a message or attachment status that cannot be parsed fails the read.
 */
#include "features/chat/store/ChatRowCodec.h"

#include "features/chat/domain/EpochTime.h"
#include "features/chat/store/DatabaseError.h"

#include <QHash>

namespace ChatRowCodec {

// The last string sets the order readMessage() counts on: "server_seq" stands ninth and is read at
// index 8. A column inserted midway shifts every index after it.
const ChatTableSpec messages{
    ChatTable::messages,
    "local_messages",
    "id",
    {"id", "author_kind", "status", "created_at"},
    "\"id\", \"client_message_id\", \"ticket_id\", \"ticket_number\", \"author_kind\", "
    "\"author_name\", \"body\", \"system_type\", \"server_seq\", \"status\", \"error\", "
    "\"created_at\", \"edited_at\", \"deleted\", \"quick_code\""};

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

namespace {

SqlValue sql(const QString &value)
{
    return value;
}
SqlValue sql(qint64 value)
{
    return value;
}
// Stored as 1 or 0; the readers take any nonzero number as true.
SqlValue sql(bool value)
{
    return qint64(value ? 1 : 0);
}
SqlValue sql(const QDateTime &value)
{
    return EpochTime::toSeconds(value);
}
// The name goes into the file, so messageStatusFromName() must keep knowing the names already
// stored, or reading those rows throws.
SqlValue sql(MessageStatus value)
{
    return messageStatusName(value);
}
SqlValue sql(AttachmentStatus value)
{
    return attachmentStatusName(value);
}
// An empty optional gives an empty SqlValue, which is still collected: a present column holding
// nothing differs from an absent one. Overloads for further Qt or built-in types belong above this
// template, as it would not find later ones.
template <typename T> SqlValue sql(const std::optional<T> &value)
{
    return value ? sql(*value) : SqlValue();
}

// Collects the present columns, numbering every column in table order.
class Collector
{
public:
    // The count only reserves room; it neither limits nor checks the number of columns added.
    explicit Collector(size_t columns) { _out.reserve(columns); }
    template <typename T> void operator()(const char *name, const Column<T> &column)
    {
        if (column.present())
            _out.push_back({_index, name, sql(column.value())});
        // Advances for absent columns too, so the index is the table position, not the place in
        // the output: a message patch with only status and error yields 9 and 10.
        ++_index;
    }
    // Moves the list out, so a Collector serves for one row.
    ColumnValues take() { return std::move(_out); }

private:
    ColumnValues _out;
    int _index = 0;
};

std::optional<QDateTime> optionalTime(const SqliteStatement &statement, int column)
{
    // NULL is tested before the number is read, so an unset time stays none instead of becoming a
    // date.
    if (statement.isNull(column))
        return std::nullopt;
    return EpochTime::localFromSeconds(statement.integer(column));
}

// Being [[noreturn]], it lets the readers dereference the parsed status right after their check.
[[noreturn]] void unknownName(const char *column, const QString &name)
{
    throw DatabaseError(
        QStringLiteral("В истории чата неизвестное значение «%1» в поле %2").arg(name, column));
}

} // namespace

// The calls follow the column list of `messages`, absent fields included: skipping one here would
// misnumber all that follow.
ColumnValues values(const MessagePatch &row)
{
    Collector add(15);
    add("id", row.id);
    add("client_message_id", row.clientMessageId);
    add("ticket_id", row.ticketId);
    add("ticket_number", row.ticketNumber);
    add("author_kind", row.authorKind);
    add("author_name", row.authorName);
    add("body", row.body);
    add("system_type", row.systemType);
    add("server_seq", row.serverSeq);
    add("status", row.status);
    add("error", row.error);
    add("created_at", row.createdAt);
    add("edited_at", row.editedAt);
    add("deleted", row.deleted);
    add("quick_code", row.quickCode);
    return add.take();
}

ColumnValues values(const AttachmentPatch &row)
{
    Collector add(14);
    add("id", row.id);
    add("message_id", row.messageId);
    add("upload_id", row.uploadId);
    add("name", row.name);
    add("mime", row.mime);
    add("bytes", row.bytes);
    add("kind", row.kind);
    add("local_path", row.localPath);
    add("width", row.width);
    add("height", row.height);
    add("duration", row.duration);
    add("has_preview", row.hasPreview);
    add("status", row.status);
    add("progress", row.progress);
    return add.take();
}

ColumnValues values(const TicketPatch &row)
{
    Collector add(7);
    add("id", row.id);
    add("number", row.number);
    add("status", row.status);
    add("subject", row.subject);
    add("resolution", row.resolution);
    add("opened_at", row.openedAt);
    add("last_message_at", row.lastMessageAt);
    return add.take();
}

ColumnValues values(const SyncStatePatch &row)
{
    Collector add(2);
    add("key", row.key);
    add("value", row.value);
    return add.take();
}

// Expects a statement already standing on a row, with the columns selected in the order of
// `messages`; it does not step.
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
    // One unknown status fails the whole read with a DatabaseError naming the value and the
    // column, rather than passing off a default.
    if (!parsed)
        unknownName("local_messages.status", status);
    row.status = *parsed;
    row.error = s.optionalText(10);
    row.createdAt = fromEpochSeconds(s.integer(11));
    row.editedAt = optionalTime(s, 12);
    row.deleted = s.integer(13) != 0;
    row.quickCode = s.optionalText(14);
    return row;
}

// Positions follow the list of `attachments`, where "status" is at 12 and "progress" at 13.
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

LocalTicket readTicket(const SqliteStatement &s)
{
    LocalTicket row;
    row.id = s.text(0);
    row.number = s.integer(1);
    // Kept as the stored text, so an unfamiliar ticket status is not refused here as a message's
    // would be.
    row.status = s.text(2);
    row.subject = s.optionalText(3);
    row.resolution = s.optionalText(4);
    row.openedAt = fromEpochSeconds(s.integer(5));
    row.lastMessageAt = fromEpochSeconds(s.integer(6));
    return row;
}

} // namespace ChatRowCodec
