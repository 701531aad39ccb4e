#pragma once

#include <QString>
#include <optional>

class ChatStore;

/// The `sync_state` table, inside a database job: named texts ("terminal_id", "last_change_seq",
/// "quick_messages", the outbox's staging marks, the composer's draft …).
namespace SyncStateRows {

/// The value stored under `key`, or none.
std::optional<QString> get(ChatStore &store, const QString &key);
/// Stores `value` under `key`, replacing an earlier value.
void set(ChatStore &store, const QString &key, const QString &value);

} // namespace SyncStateRows
