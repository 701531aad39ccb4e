#pragma once

#include "features/chat/store/ChatChanges.h"
#include "features/chat/store/ChatSchema.h"
#include "features/chat/store/ChatTable.h"
#include "features/chat/store/RowWriter.h"
#include "features/chat/store/SqliteConnection.h"
#include "features/chat/store/TransactionStack.h"
#include "features/chat/store/WriteDurability.h"

#include <optional>
#include <type_traits>

/// The open chat store on the database worker: its connection, its transactions and what the
/// committed writes changed. Handed to every job of `ChatDatabase::run` and
/// `ChatDatabase::transaction`; the tables are read and written through their modules
/// (`MessageRows`, `AttachmentRows`, `TicketRows`, `SyncStateRows`, and `FeedReads` and
/// `OutboxRows` for the feed and the outbox), which record here what they change. Every failure
/// is raised as a `DatabaseError`.
class ChatStore
{
public:
    /// Opens (creating when missing) the file at `path` and brings its schema to the current
    /// version.
    explicit ChatStore(const QString &path);

    /// What opening did to the schema.
    const SchemaUpgrade &upgrade() const { return _upgrade; }
    /// The raw connection: the table modules, the worker's health check, schema tests and
    /// benchmark baselines.
    SqliteConnection &connection() { return _connection; }
    /// The generic writes from partial rows; the table modules record what they changed.
    RowWriter &writer() { return _rows; }

    /// Runs `fn(*this)` as one unit: a transaction, or a savepoint inside an enclosing one. A
    /// throw rolls back what `fn` wrote and is passed on; only the outermost commit makes the
    /// changes visible to watchers.
    template <typename F> auto transaction(F &&fn) -> decltype(fn(*this))
    {
        _transactions.begin();
        try {
            if constexpr (std::is_void_v<decltype(fn(*this))>) {
                fn(*this);
                _transactions.commit();
            } else {
                auto result = fn(*this);
                _transactions.commit();
                return result;
            }
        } catch (...) {
            _transactions.rollback();
            throw;
        }
    }
    /// Whether a transaction is open.
    bool inTransaction() const { return _transactions.open(); }
    /// How the commits from now on reach the disk (full when opened). The worker sets it before
    /// each job, between transactions.
    void setDurability(WriteDurability durability);
    WriteDurability durability() const { return _durability; }

    /// Empties every table in one transaction.
    void wipe();

    /// `rows` rows of `table` changed, not named: any message may differ.
    void changed(ChatTable table, int rows);
    /// `rows` rows of `table` changed, all of them message `messageId` or its attachments; without
    /// an id as `changed`.
    void changedMessage(ChatTable table, int rows, const std::optional<QString> &messageId);
    /// What committed writes changed since the last call; clears it.
    ChatChanges takeChanges();
    /// A number that grows with every committed write and every `noteUnstoredChange`: what was
    /// fetched from the server while it had one value may be out of date once it has another.
    quint64 revision() const { return _transactions.revision(); }
    /// The server reported a change to a message that was not stored (it is not here yet): a copy
    /// of that message fetched earlier is out of date.
    void noteUnstoredChange() { _transactions.bump(); }
    /// Counts `tables` as changed, every message with them (used when the file was replaced under
    /// the watchers).
    void markChanged(ChatTables tables);

private:
    SqliteConnection _connection;
    RowWriter _rows;
    SchemaUpgrade _upgrade;
    TransactionStack _transactions;
    WriteDurability _durability = WriteDurability::full;
};
