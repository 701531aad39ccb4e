#pragma once

#include "features/chat/store/ChatChanges.h"

#include <optional>

class SqliteConnection;

/// The store's nested transactions on one connection, and what the writes inside them changed.
/// The outermost level is a transaction, every inner one a savepoint; a rollback of the outermost
/// forgets what it changed, its commit hands it on, and the worker takes what was committed after
/// each job.
class TransactionStack
{
public:
    explicit TransactionStack(SqliteConnection &connection);

    void begin();
    void commit();
    /// Never raises: SQLite may have rolled back by itself (an I/O error, a full disk), and the
    /// first error is the one the caller needs to see.
    void rollback();
    bool open() const { return _depth > 0; }

    /// Rows of `table` changed, not named: any message may differ.
    void changed(ChatTable table);
    /// Rows of `table` changed, all of them message `messageId` or its attachments; without an id
    /// as `changed(table)`.
    void changedMessage(ChatTable table, const std::optional<QString> &messageId);
    /// Counts `tables` as changed, every message with them.
    void changedEverything(ChatTables tables);
    /// What committed writes changed since the last call; clears it.
    ChatChanges take();

    /// Grows with every committed change and every `bump`.
    quint64 revision() const { return _revision; }
    void bump() { ++_revision; }

private:
    ChatChanges &changes() { return _depth > 0 ? _uncommitted : _committed; }

    SqliteConnection &_connection;
    int _depth = 0;
    quint64 _revision = 0;
    ChatChanges _committed;
    ChatChanges _uncommitted;
};
