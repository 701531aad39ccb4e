#pragma once

#include "ChatTable.h"
#include "LocalAttachment.h"
#include "LocalMessage.h"
#include "LocalTicket.h"
#include "SqliteStatement.h"
#include "SyncStateData.h"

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

/// Whole seconds since the epoch, the fraction dropped (also before 1970).
qint64 toEpochSeconds(const QDateTime &time);
/// The instant `seconds` after the epoch, carrying this computer's UTC offset at that instant, so
/// its date and time read as local time.
QDateTime fromEpochSeconds(qint64 seconds);

ColumnValues values(const LocalMessagesCompanion &row);
ColumnValues values(const LocalAttachmentsCompanion &row);
ColumnValues values(const LocalTicketsCompanion &row);
ColumnValues values(const SyncStateCompanion &row);

/// Reads the current row of a statement that selected `table.columns`.
LocalMessage readMessage(const SqliteStatement &statement);
LocalAttachment readAttachment(const SqliteStatement &statement);
LocalTicket readTicket(const SqliteStatement &statement);

} // namespace ChatRowCodec
