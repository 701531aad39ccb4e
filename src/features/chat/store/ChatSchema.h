#pragma once

#include <vector>

class SqliteConnection;

/// What opening the store did to the file's schema.
struct SchemaUpgrade
{
    /// `user_version` as found in the file (0 for a new file).
    int fromVersion = 0;
    /// The tables were created from scratch.
    bool created = false;
    /// Upgrade steps run, by the version they lead to (2 … 6), in the order they ran.
    std::vector<int> steps;
};

/// The four tables of the chat store and the message index over them: a new file gets them as
/// their descriptions (`MessageTable` …, `SearchIndex`) have them now; an older file is brought
/// there by the upgrade steps.
class ChatSchema
{
public:
    static constexpr int version = 6;

    /// Creates or upgrades the schema of an open file in one transaction and stores `version`.
    static SchemaUpgrade apply(SqliteConnection &connection);

private:
    static void createTables(SqliteConnection &connection);
    static void runSteps(SqliteConnection &connection, SchemaUpgrade &upgrade);
    static void addIndexes(SqliteConnection &connection);
};
