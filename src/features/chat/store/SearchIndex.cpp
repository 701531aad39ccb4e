#include "features/chat/store/SearchIndex.h"

#include "features/chat/store/SearchTable.h"
#include "features/chat/store/SqliteConnection.h"

namespace {

/// `value` as the index holds it: "ё" is "е" there (the tokenizer folds case and accents, but
/// not this letter, which Russian writers put or leave out at will).
QByteArray folded(const QByteArray &value)
{
    return "replace(replace(coalesce(" + value + ", ''), 'ё', 'е'), 'Ё', 'Е')";
}

/// The names of message `id`'s attachments, as one text.
QByteArray filesOf(const QByteArray &id)
{
    return folded("(SELECT group_concat(\"name\", ' ') FROM \"local_attachments\" WHERE "
                  "\"message_id\" = " +
                  id + ")");
}

/// Takes message `id`'s entry out of the index: the external content is what was indexed, so the
/// index is told exactly those values.
QByteArray dropEntry(const QByteArray &id)
{
    return "INSERT INTO \"search_index\" (\"search_index\", rowid, \"body\", \"files\") "
           "SELECT 'delete', \"row\", \"body\", \"files\" FROM \"search_text\" WHERE "
           "\"message_id\" = " +
           id +
           "; "
           "DELETE FROM \"search_text\" WHERE \"message_id\" = " +
           id + "; ";
}

/// Indexes the message row `new`, unless it is deleted.
const QByteArray addNew = "INSERT INTO \"search_text\" (\"message_id\", \"body\", \"files\") "
                          "SELECT new.\"id\", " +
                          folded("new.\"body\"") + ", " + filesOf("new.\"id\"") +
                          " WHERE new.\"deleted\" = 0; "
                          "INSERT INTO \"search_index\" (rowid, \"body\", \"files\") "
                          "SELECT \"row\", \"body\", \"files\" FROM \"search_text\" WHERE "
                          "\"message_id\" = new.\"id\"; ";

/// Indexes message `id`'s attachment names anew, when the message is in the index; `also` narrows
/// it further.
QByteArray refreshFiles(const QByteArray &id, const QByteArray &also = "1")
{
    const QByteArray where = " WHERE \"message_id\" = " + id + " AND " + also;
    return "INSERT INTO \"search_index\" (\"search_index\", rowid, \"body\", \"files\") "
           "SELECT 'delete', \"row\", \"body\", \"files\" FROM \"search_text\"" +
           where +
           "; "
           "UPDATE \"search_text\" SET \"files\" = " +
           filesOf(id) + where +
           "; "
           "INSERT INTO \"search_index\" (rowid, \"body\", \"files\") "
           "SELECT \"row\", \"body\", \"files\" FROM \"search_text\"" +
           where + "; ";
}

QByteArray trigger(const char *name, const QByteArray &event, const QByteArray &body)
{
    return "CREATE TRIGGER IF NOT EXISTS \"" + QByteArray(name) + "\" " + event + " BEGIN " + body +
           "END";
}

} // namespace

namespace SearchIndex {

void create(SqliteConnection &connection)
{
    connection.exec(TableColumns::createStatement<SearchTextTable>());
    connection.exec("CREATE UNIQUE INDEX IF NOT EXISTS \"search_text_message_id\" ON "
                    "\"search_text\" (\"message_id\")");
    // unicode61 folds case and drops accents; prefixes are read from the terms themselves, which
    // measured as fast as a prefix index for what a cashier types, at a smaller file. Column sizes
    // are for ranking, which the newest-first results never do.
    connection.exec("CREATE VIRTUAL TABLE IF NOT EXISTS \"search_index\" USING fts5(\"body\", "
                    "\"files\", content='search_text', content_rowid='row', "
                    "tokenize='unicode61 remove_diacritics 2', columnsize=0)");

    // A message is indexed when stored and again whenever its id, text or deletion changes; an
    // attachment's name counts for its message. Each runs inside the statement that wrote the
    // row, so a commit holds both or neither. The entry is dropped before it is added, so an
    // index that lost track of a row mends itself with the next write of it.
    connection.exec(trigger("search_message_added", "AFTER INSERT ON \"local_messages\"",
                            dropEntry("new.\"id\"") + addNew));
    connection.exec(trigger("search_message_changed",
                            "AFTER UPDATE OF \"id\", \"body\", \"deleted\" ON \"local_messages\" "
                            "WHEN old.\"id\" IS NOT new.\"id\" OR old.\"body\" IS NOT new.\"body\" "
                            "OR old.\"deleted\" IS NOT new.\"deleted\"",
                            dropEntry("old.\"id\"") + dropEntry("new.\"id\"") + addNew));
    connection.exec(trigger("search_message_removed", "AFTER DELETE ON \"local_messages\"",
                            dropEntry("old.\"id\"")));
    connection.exec(trigger("search_file_added", "AFTER INSERT ON \"local_attachments\"",
                            refreshFiles("new.\"message_id\"")));
    connection.exec(trigger(
        "search_file_changed",
        "AFTER UPDATE OF \"name\", \"message_id\" ON \"local_attachments\" "
        "WHEN old.\"name\" IS NOT new.\"name\" OR old.\"message_id\" IS NOT new.\"message_id\"",
        refreshFiles("old.\"message_id\"") +
            refreshFiles("new.\"message_id\"", "old.\"message_id\" IS NOT new.\"message_id\"")));
    connection.exec(trigger("search_file_removed", "AFTER DELETE ON \"local_attachments\"",
                            refreshFiles("old.\"message_id\"")));
}

void fill(SqliteConnection &connection)
{
    // Whatever an index of some other version left in the file goes first (a file taken back to
    // an older layout by hand keeps its index tables).
    connection.exec("INSERT INTO \"search_index\" (\"search_index\") VALUES ('delete-all')");
    connection.exec("DELETE FROM \"search_text\"");
    // One pass over each table, then the index built from its content at once: far quicker than
    // a row at a time, and still one step of the upgrade's transaction.
    connection.exec("INSERT INTO \"search_text\" (\"message_id\", \"body\", \"files\") "
                    "SELECT m.\"id\", " +
                    folded("m.\"body\"") + ", " + folded("f.\"names\"") +
                    " FROM \"local_messages\" m LEFT JOIN (SELECT \"message_id\", "
                    "group_concat(\"name\", ' ') AS \"names\" FROM \"local_attachments\" "
                    "GROUP BY \"message_id\") f ON f.\"message_id\" = m.\"id\" "
                    "WHERE m.\"deleted\" = 0");
    connection.exec("INSERT INTO \"search_index\" (\"search_index\") VALUES ('rebuild')");
}

} // namespace SearchIndex
