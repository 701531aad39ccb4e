#include "features/chat/store/ChatSchema.h"

#include "features/chat/store/AttachmentTable.h"
#include "features/chat/store/MessageTable.h"
#include "features/chat/store/SearchIndex.h"
#include "features/chat/store/SqliteConnection.h"
#include "features/chat/store/SyncStateTable.h"
#include "features/chat/store/TicketTable.h"

#include <iterator>

namespace {

using TableColumns::createStatement;
using TableColumns::declarationOf;

int userVersion(SqliteConnection &connection)
{
    // SQLite reports 0 for a file that never set this number, which is how `apply` recognises a
    // new file.
    auto statement = connection.prepare("PRAGMA user_version");
    return statement.step() ? int(statement.integer(0)) : 0;
}

void addColumn(SqliteConnection &connection, const char *table, const QByteArray &declaration)
{
    connection.exec("ALTER TABLE \"" + QByteArray(table) + "\" ADD COLUMN " + declaration);
}

/// One upgrade step: it leads a file older than `version` one version on.
struct Step
{
    int version;
    void (*run)(SqliteConnection &);
};

/// Every step, oldest first. A new version appends its step here and raises
/// `ChatSchema::version`; whatever the step makes beyond the tables' own columns (an index
/// table, triggers) a new file needs as well, in `createTables`.
constexpr Step steps[] = {
    {2, [](SqliteConnection &c) { c.exec(createStatement<AttachmentTable>()); }},
    {3,
     [](SqliteConnection &c) {
         addColumn(c, MessageTable::name, declarationOf<MessageTable>("edited_at"));
         addColumn(c, MessageTable::name, declarationOf<MessageTable>("deleted"));
     }},
    // The stored forms changed: the next sync fills the store again from the server.
    {4,
     [](SqliteConnection &c) {
         for (const char *table :
              {AttachmentTable::name, MessageTable::name, TicketTable::name, SyncStateTable::name})
             c.exec("DELETE FROM \"" + QByteArray(table) + '"');
     }},
    {5,
     [](SqliteConnection &c) {
         addColumn(c, MessageTable::name, declarationOf<MessageTable>("quick_code"));
     }},
    // The message index, filled with what is stored. Inside the upgrade's one transaction: a
    // kill while it fills leaves the file as it was, and the next start does it again.
    {6,
     [](SqliteConnection &c) {
         SearchIndex::create(c);
         SearchIndex::fill(c);
     }},
};

static_assert(std::size(steps) > 0 && steps[std::size(steps) - 1].version == ChatSchema::version,
              "the last upgrade step leads to the current version");

} // namespace

SchemaUpgrade ChatSchema::apply(SqliteConnection &connection)
{
    SchemaUpgrade upgrade;
    upgrade.fromVersion = userVersion(connection);
    if (upgrade.fromVersion == version) {
        addIndexes(connection);
        return upgrade;
    }

    connection.exec("BEGIN IMMEDIATE");
    try {
        if (upgrade.fromVersion == 0) {
            upgrade.created = true;
            createTables(connection);
        } else {
            runSteps(connection, upgrade);
        }
        addIndexes(connection);
        connection.exec("PRAGMA user_version = " + QByteArray::number(version));
        connection.exec("COMMIT");
    } catch (...) {
        try {
            connection.exec("ROLLBACK");
        } catch (...) {
        }
        throw;
    }
    return upgrade;
}

void ChatSchema::createTables(SqliteConnection &connection)
{
    connection.exec(createStatement<MessageTable>());
    connection.exec(createStatement<AttachmentTable>());
    connection.exec(createStatement<TicketTable>());
    connection.exec(createStatement<SyncStateTable>());
    SearchIndex::create(connection);
}

void ChatSchema::runSteps(SqliteConnection &connection, SchemaUpgrade &upgrade)
{
    // A file newer than this client runs none of them.
    for (const Step &step : steps) {
        if (upgrade.fromVersion < step.version) {
            step.run(connection);
            upgrade.steps.push_back(step.version);
        }
    }
}

void ChatSchema::addIndexes(SqliteConnection &connection)
{
    // Not part of the table layout: they keep replacing a local row by its client id and finding
    // a message's attachments from scanning whole tables on every stored message, and reading
    // the newest end of a long history from sorting all of it.
    connection.exec("CREATE INDEX IF NOT EXISTS \"local_messages_client_message_id\" "
                    "ON \"local_messages\" (\"client_message_id\")");
    connection.exec("CREATE INDEX IF NOT EXISTS \"local_attachments_message_id\" "
                    "ON \"local_attachments\" (\"message_id\")");
    connection.exec("CREATE INDEX IF NOT EXISTS \"local_messages_server_seq\" "
                    "ON \"local_messages\" (\"server_seq\")");
}
