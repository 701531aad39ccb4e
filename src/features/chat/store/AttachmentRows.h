#pragma once

#include "features/chat/domain/LocalAttachment.h"

#include <QString>
#include <optional>
#include <vector>

class ChatStore;

/// The `local_attachments` table, inside a database job. A change to an attachment counts as a
/// change to the message it belongs to (before and after the write, when it moves).
namespace AttachmentRows {

/// Inserts a new row from its present columns; an existing id or a missing required column fails
/// and writes nothing.
void insert(ChatStore &store, const AttachmentPatch &row);
/// Inserts the row, or updates the present columns of the stored row with its id.
void upsert(ChatStore &store, const AttachmentPatch &row);
/// Writes the present columns into the row with `id`; yields the rows changed (0 or 1).
int update(ChatStore &store, const QString &id, const AttachmentPatch &row);
/// Deletes the row with `id`; yields the rows deleted.
int remove(ChatStore &store, const QString &id);

/// The attachment with this id, or none.
std::optional<LocalAttachment> find(ChatStore &store, const QString &id);
/// The attachments of one message, in row order.
std::vector<LocalAttachment> ofMessage(ChatStore &store, const QString &messageId);
/// Moves every attachment of message `from` to message `to`; yields the rows changed.
int rebind(ChatStore &store, const QString &from, const QString &to);
/// Deletes a message's attachments; with `localOnly`, only those staged here ("local:").
int removeOfMessage(ChatStore &store, const QString &messageId, bool localOnly = false);

/// The attachment rows of one server message, inside the caller's savepoint: the server's
/// attachments (`message_id` and `local_path` decided here: the cashier's copy of a file it
/// uploaded stays linked by the upload's id), its staged rows dropped, all of them when the
/// message is deleted.
void saveFromServer(ChatStore &store, const QString &messageId,
                    const std::vector<AttachmentPatch> &attachments, bool deleted);

} // namespace AttachmentRows
