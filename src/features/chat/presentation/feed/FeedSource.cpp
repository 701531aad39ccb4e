/*
 * Hands a feed's reads to the chat database as closures and returns the futures of their results,
 * next to one call that subscribes to changes. A read gathers messages and attachments inside a
 * single closure, so the caller gets both in one result. The closures own their filter and ids,
 * and so depend on none of the caller's locals.
 */
#include "features/chat/presentation/feed/FeedSource.h"

#include "features/chat/store/ChatDatabase.h"
#include "features/chat/store/FeedReads.h"

namespace FeedSource {

WatchSubscription watch(ChatDatabase &database, QObject *context, ChangeWatch::OnChanges onChanges,
                        ChangeWatch::OnError onError)
{
    return database.watchChanges(ChatTable::messages | ChatTable::attachments, context,
                                 std::move(onChanges), std::move(onError),
                                 ChangeWatch::From::nextWrite);
}

QFuture<FeedRows> window(ChatDatabase &database, FeedFilter filter, int count)
{
    return database.run([filter = std::move(filter), count](ChatStore &store) {
        FeedRows rows;
        rows.messages = FeedReads::window(store, filter, count);
        // Attachments are looked up by the ids just read, which keeps the files of messages
        // outside the window out of the result.
        QSet<QString> ids;
        for (const LocalMessage &message : rows.messages)
            ids.insert(message.id);
        rows.attachments = FeedReads::attachmentsOf(store, ids);
        return rows;
    });
}

QFuture<FeedAround> around(ChatDatabase &database, FeedFilter filter, QString anchorId, int older,
                           int newer)
{
    return database.run([filter = std::move(filter), anchorId = std::move(anchorId), older,
                         newer](ChatStore &store) {
        return FeedReads::around(store, filter, anchorId, older, newer);
    });
}

QFuture<FeedRows> messages(ChatDatabase &database, QSet<QString> ids)
{
    return database.run([ids = std::move(ids)](ChatStore &store) {
        // An id with no message in the result matters too: `MessageFeedModel::applyChanged` first
        // erases every id it asked for, then puts back what came.
        return FeedRows{FeedReads::messagesWithIds(store, ids),
                        FeedReads::attachmentsOf(store, ids)};
    });
}

} // namespace FeedSource
