#pragma once

#include "features/chat/store/DatabaseWorker.h"
#include "features/chat/store/WatchState.h"
#include "features/chat/store/WatchSubscription.h"

#include <memory>

/// A query of the chat store that can be watched: each observer gets the current result first,
/// then a new one after every committed write to a table the query reads, on the thread of its
/// context object, until its subscription goes away. A failing run reaches `onError`.
template <typename T> class WatchedQuery
{
public:
    using Query = typename WatchState<T>::Query;

    WatchedQuery(std::weak_ptr<DatabaseWorker> worker, ChatTables tables, Query query)
        : _worker(std::move(worker))
        , _tables(tables)
        , _query(std::move(query))
    {}

    /// Starts an observer. Nothing is delivered once `context` is destroyed or the returned
    /// subscription is dropped; a store that is already closed delivers nothing.
    [[nodiscard]] WatchSubscription observe(QObject *context,
                                            typename WatchState<T>::OnResult onResult,
                                            typename WatchState<T>::OnError onError = {}) const
    {
        const auto worker = _worker.lock();
        if (!worker)
            return {};
        auto state = std::make_shared<WatchState<T>>(_tables, _query, context, std::move(onResult),
                                                     std::move(onError));
        worker->addWatch(state);
        return WatchSubscription(std::move(state));
    }

    ChatTables tables() const { return _tables; }

private:
    std::weak_ptr<DatabaseWorker> _worker;
    ChatTables _tables;
    Query _query;
};
