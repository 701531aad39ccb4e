#pragma once

class SqliteConnection;

/// The message index's tables and the triggers that keep it, for the schema: a new file gets
/// them with its tables, an older one by the upgrade step that also indexes what it holds.
namespace SearchIndex {

/// Creates `search_text`, the full-text index over it and the triggers on the messages and
/// attachments that keep both.
void create(SqliteConnection &connection);
/// Indexes every stored message that is not deleted, in place of whatever the index held.
void fill(SqliteConnection &connection);

} // namespace SearchIndex
