#pragma once

#include "features/chat/domain/LocalAttachment.h"
#include "features/chat/domain/LocalMessage.h"
#include "features/chat/store/FeedFilter.h"
#include "features/chat/store/SqliteConnection.h"

#include <QSet>
#include <vector>

/// The reads behind the feed, on the store's connection (the store's operations of the same names
/// call them).
namespace FeedReads {

/// Every message in feed order: delivered by `server_seq`, then local ones by `created_at`.
std::vector<LocalMessage> all(SqliteConnection &connection);
/// The last `count` of those, still in feed order.
std::vector<LocalMessage> newest(SqliteConnection &connection, int count);
/// The newest `count` messages that `filter` passes, in feed order (ties between local rows by id).
std::vector<LocalMessage> window(SqliteConnection &connection, const FeedFilter &filter, int count);
/// The stored messages among `ids`, in no particular order.
std::vector<LocalMessage> messagesWithIds(SqliteConnection &connection, const QSet<QString> &ids);
/// The attachments of the messages among `ids`, in row order within each message.
std::vector<LocalAttachment> attachmentsOf(SqliteConnection &connection, const QSet<QString> &ids);

} // namespace FeedReads
