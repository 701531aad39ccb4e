#pragma once

#include "features/chat/domain/EpochTime.h"
#include "features/chat/domain/LocalAttachment.h"
#include "features/chat/domain/LocalMessage.h"
#include "features/chat/domain/LocalTicket.h"
#include "features/chat/domain/SyncStateData.h"
#include "features/chat/store/ChatTable.h"
#include "features/chat/store/SqliteStatement.h"

#include <utility>
#include <vector>

/// How one table is addressed by the generic writes of `ChatStore`.
struct ChatTableSpec
{
    ChatTable table;
    const char *name;
    const char *key;
    /// NOT NULL columns without a default: an insert must carry them.
    std::vector<const char *> required;
    /// Every column in table order, quoted and comma-separated, for SELECT.
    const char *columns;
};

/// One present column of a partial row: its position in the table, its name, its value.
struct ColumnValue
{
    int index;
    const char *name;
    SqlValue value;
};
/// The present columns of a partial row, in table order.
using ColumnValues = std::vector<ColumnValue>;

/// Maps rows and partial rows to and from SQL values: times as whole epoch seconds read back as
/// local time, booleans as 0/1, statuses by name. An unknown status name fails the read.
namespace ChatRowCodec {

extern const ChatTableSpec messages;
extern const ChatTableSpec attachments;
extern const ChatTableSpec tickets;
extern const ChatTableSpec syncState;

/// Whole seconds since the epoch (see `EpochTime`).
inline qint64 toEpochSeconds(const QDateTime &time)
{
    return EpochTime::toSeconds(time);
}
/// Local time of an epoch second (see `EpochTime`).
inline QDateTime fromEpochSeconds(qint64 seconds)
{
    return EpochTime::localFromSeconds(seconds);
}

ColumnValues values(const MessagePatch &row);
ColumnValues values(const AttachmentPatch &row);
ColumnValues values(const TicketPatch &row);
ColumnValues values(const SyncStatePatch &row);

/// Reads the current row of a statement that selected `table.columns`.
LocalMessage readMessage(const SqliteStatement &statement);
LocalAttachment readAttachment(const SqliteStatement &statement);
LocalTicket readTicket(const SqliteStatement &statement);

/// `SELECT` of every column of `table`, in table order (a WHERE clause may follow).
inline QByteArray selectAll(const ChatTableSpec &table)
{
    return "SELECT " + QByteArray(table.columns) + " FROM \"" + QByteArray(table.name) + '"';
}

/// Every row a statement yields, each read by `read`.
template <typename Row, typename Read>
std::vector<Row> readAll(SqliteStatement &statement, Read read)
{
    std::vector<Row> rows;
    while (statement.step())
        rows.push_back(read(statement));
    return rows;
}

} // namespace ChatRowCodec
