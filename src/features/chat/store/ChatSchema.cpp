#include "features/chat/store/ChatSchema.h"

#include "features/chat/store/SqliteConnection.h"

namespace {

int userVersion(SqliteConnection &connection)
{
    auto statement = connection.prepare("PRAGMA user_version");
    return statement.step() ? int(statement.integer(0)) : 0;
}

} // namespace

QByteArray ChatSchema::createMessages()
{
    return "CREATE TABLE IF NOT EXISTS \"local_messages\" ("
           "\"id\" TEXT NOT NULL, "
           "\"client_message_id\" TEXT NULL, "
           "\"ticket_id\" TEXT NULL, "
           "\"ticket_number\" INTEGER NULL, "
           "\"author_kind\" TEXT NOT NULL, "
           "\"author_name\" TEXT NULL, "
           "\"body\" TEXT NULL, "
           "\"system_type\" TEXT NULL, "
           "\"server_seq\" INTEGER NULL, "
           "\"status\" TEXT NOT NULL, "
           "\"error\" TEXT NULL, "
           "\"created_at\" INTEGER NOT NULL, "
           "\"edited_at\" INTEGER NULL, "
           "\"deleted\" INTEGER NOT NULL DEFAULT 0 CHECK (\"deleted\" IN (0, 1)), "
           "\"quick_code\" TEXT NULL, "
           "PRIMARY KEY (\"id\"))";
}

QByteArray ChatSchema::createAttachments()
{
    return "CREATE TABLE IF NOT EXISTS \"local_attachments\" ("
           "\"id\" TEXT NOT NULL, "
           "\"message_id\" TEXT NOT NULL, "
           "\"upload_id\" TEXT NULL, "
           "\"name\" TEXT NOT NULL, "
           "\"mime\" TEXT NOT NULL, "
           "\"bytes\" INTEGER NOT NULL, "
           "\"kind\" TEXT NOT NULL, "
           "\"local_path\" TEXT NULL, "
           "\"width\" INTEGER NULL, "
           "\"height\" INTEGER NULL, "
           "\"duration\" INTEGER NULL, "
           "\"has_preview\" INTEGER NOT NULL DEFAULT 0 CHECK (\"has_preview\" IN (0, 1)), "
           "\"status\" TEXT NOT NULL, "
           "\"progress\" INTEGER NOT NULL DEFAULT 0, "
           "PRIMARY KEY (\"id\"))";
}

QByteArray ChatSchema::createTickets()
{
    return "CREATE TABLE IF NOT EXISTS \"local_tickets\" ("
           "\"id\" TEXT NOT NULL, "
           "\"number\" INTEGER NOT NULL, "
           "\"status\" TEXT NOT NULL, "
           "\"subject\" TEXT NULL, "
           "\"resolution\" TEXT NULL, "
           "\"opened_at\" INTEGER NOT NULL, "
           "\"last_message_at\" INTEGER NOT NULL, "
           "PRIMARY KEY (\"id\"))";
}

QByteArray ChatSchema::createSyncState()
{
    return "CREATE TABLE IF NOT EXISTS \"sync_state\" ("
           "\"key\" TEXT NOT NULL, "
           "\"value\" TEXT NOT NULL, "
           "PRIMARY KEY (\"key\"))";
}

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
            connection.exec(createMessages());
            connection.exec(createAttachments());
            connection.exec(createTickets());
            connection.exec(createSyncState());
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

void ChatSchema::runSteps(SqliteConnection &connection, SchemaUpgrade &upgrade)
{
    const int from = upgrade.fromVersion;
    if (from < 2) {
        connection.exec(createAttachments());
        upgrade.steps.push_back(2);
    }
    if (from < 3) {
        connection.exec("ALTER TABLE \"local_messages\" ADD COLUMN \"edited_at\" INTEGER NULL");
        connection.exec("ALTER TABLE \"local_messages\" ADD COLUMN \"deleted\" INTEGER NOT NULL "
                        "DEFAULT 0 CHECK (\"deleted\" IN (0, 1))");
        upgrade.steps.push_back(3);
    }
    if (from < 4) {
        connection.exec("DELETE FROM \"local_attachments\"");
        connection.exec("DELETE FROM \"local_messages\"");
        connection.exec("DELETE FROM \"local_tickets\"");
        connection.exec("DELETE FROM \"sync_state\"");
        upgrade.steps.push_back(4);
    }
    if (from < 5) {
        connection.exec("ALTER TABLE \"local_messages\" ADD COLUMN \"quick_code\" TEXT NULL");
        upgrade.steps.push_back(5);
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
