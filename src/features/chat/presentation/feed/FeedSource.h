#pragma once

#include "features/chat/store/ChangeWatch.h"
#include "features/chat/store/FeedFilter.h"
#include "features/chat/store/WatchSubscription.h"

#include <QFuture>
#include <QSet>

class ChatDatabase;

/// The store reads behind a feed, which reads only the rows it shows.
namespace FeedSource {

/// What each write after this call changes among the messages and their attachments: a feed
/// reads its window right after subscribing, so it wants no first delivery.
WatchSubscription watch(ChatDatabase &database, QObject *context, ChangeWatch::OnChanges onChanges,
                        ChangeWatch::OnError onError);
/// The newest `count` messages `filter` passes (feed order) and their attachments.
QFuture<FeedRows> window(ChatDatabase &database, FeedFilter filter, int count);
/// Message `anchorId` with at most `older` messages before it and `newer` after it that `filter`
/// passes (feed order), and their attachments.
QFuture<FeedAround> around(ChatDatabase &database, FeedFilter filter, QString anchorId, int older,
                           int newer);
/// The stored messages among `ids` and their attachments.
QFuture<FeedRows> messages(ChatDatabase &database, QSet<QString> ids);

} // namespace FeedSource
