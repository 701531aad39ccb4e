#pragma once

#include "features/chat/domain/LocalAttachment.h"
#include "features/chat/domain/LocalMessage.h"
#include "features/chat/store/FeedFilter.h"

#include <QSet>
#include <vector>

class ChatStore;

/// The reads behind a feed, inside a database job: the window it shows of a long history and the
/// rows of the messages a change named.
namespace FeedReads {

/// The newest `count` messages that `filter` passes, in feed order: delivered ones by
/// `server_seq`, then local ones by `created_at` (ties by id).
std::vector<LocalMessage> window(ChatStore &store, const FeedFilter &filter, int count);
/// The message `anchorId`, when `filter` passes it, with at most `older` messages before it and
/// `newer` after it that `filter` passes, all in feed order: `anchorAt` says where it is.
FeedAround around(ChatStore &store, const FeedFilter &filter, const QString &anchorId, int older,
                  int newer);
/// The stored messages among `ids`, in no particular order.
std::vector<LocalMessage> messagesWithIds(ChatStore &store, const QSet<QString> &ids);
/// The attachments of the messages among `ids`, in row order within each message.
std::vector<LocalAttachment> attachmentsOf(ChatStore &store, const QSet<QString> &ids);

} // namespace FeedReads
