#pragma once

#include "features/chat/domain/LocalMessage.h"
#include "features/chat/domain/ServerMessage.h"

#include <optional>

class ChatStore;

/// The `local_messages` table, inside a database job. The writes record which messages they
/// changed, so that a feed re-reads only those.
namespace MessageRows {

/// Inserts a new row from its present columns; an existing id or a missing required column fails
/// and writes nothing.
void insert(ChatStore &store, const MessagePatch &row);
/// Inserts the row, or updates the present columns of the stored row with its id.
void upsert(ChatStore &store, const MessagePatch &row);
/// Writes the present columns into the row with `id`; yields the rows changed (0 or 1).
int update(ChatStore &store, const QString &id, const MessagePatch &row);
/// Deletes the row with `id`; yields the rows deleted.
int remove(ChatStore &store, const QString &id);

/// The message with this id, or none.
std::optional<LocalMessage> find(ChatStore &store, const QString &id);
/// Whether a message with this id is stored.
bool contains(ChatStore &store, const QString &id);
/// Greatest `server_seq` stored, or none.
std::optional<qint64> lastServerSeq(ChatStore &store);
/// Least `server_seq` stored, or none.
std::optional<qint64> firstServerSeq(ChatStore &store);

/// Stores one decoded server message in its own savepoint: its attachments (keeping the
/// cashier's local copy of a file it uploaded), the staged rows dropped, a deleted message
/// without attachments, and the server's row in place of the local row with the same client id
/// (gone in the same commit, so a watcher never sees both or neither).
void saveFromServer(ChatStore &store, const ServerMessage &message);
/// Support read up to `upToSeq`: own `delivered` messages up to it become `read`; yields the rows
/// changed.
int markOwnRead(ChatStore &store, qint64 upToSeq);

} // namespace MessageRows
