#pragma once

#include "features/chat/store/ChangeWatch.h"
#include "features/chat/store/ChatStore.h"
#include "features/chat/store/DatabaseWorker.h"
#include "features/chat/store/WatchedQuery.h"

#include <QFuture>
#include <QObject>
#include <QPromise>
#include <functional>
#include <memory>
#include <type_traits>

/// The local chat store: the one way into "kestrava_chat.sqlite". A caller hands it a job, a
/// function of the open `ChatStore` that reads and writes the tables through their modules
/// (`MessageRows` …); jobs run on the database worker in call order and are answered with a
/// QFuture to co_await. Failures arrive as `DatabaseError` (or whatever the job threw). Creating
/// it does not touch the disk: the file is opened, created or upgraded by the first job.
class ChatDatabase : public QObject
{
    Q_OBJECT

public:
    /// The store in the user's Documents folder.
    explicit ChatDatabase(QObject *parent = nullptr);
    /// The store in the file at `path` (tests, benchmarks).
    explicit ChatDatabase(const QString &path, QObject *parent = nullptr);
    /// Finishes every statement already issued, then closes the file.
    ~ChatDatabase() override;

    /// Runs `fn(ChatStore &)` on the worker as one job inside one transaction (a savepoint per
    /// nested `ChatStore::transaction`); watchers see all of it or none. Yields what `fn` returns.
    /// Its commit is on the disk before the answer unless `durability` says it copies the server.
    template <typename F> auto transaction(F fn, WriteDurability durability = WriteDurability::full)
    {
        return run([fn = std::move(fn)](ChatStore &store) mutable { return store.transaction(fn); },
                   durability);
    }

    /// Runs `fn(ChatStore &)` on the worker as one job, without an enclosing transaction.
    template <typename F>
    auto run(F fn, WriteDurability durability = WriteDurability::full)
        -> QFuture<std::invoke_result_t<F &, ChatStore &>>
    {
        using R = std::invoke_result_t<F &, ChatStore &>;
        auto promise = std::make_shared<QPromise<R>>();
        auto future = promise->future();
        promise->start();
        _worker->post({[promise, fn = std::move(fn)](ChatStore &store) mutable {
                           if constexpr (std::is_void_v<R>) {
                               fn(store);
                           } else {
                               promise->addResult(fn(store));
                           }
                           promise->finish();
                       },
                       [promise](std::exception_ptr error) {
                           promise->setException(error);
                           promise->finish();
                       },
                       durability});
        return future;
    }

    /// A query, watched: it runs again after every committed write to one of `tables`.
    template <typename T>
    WatchedQuery<T> watch(ChatTables tables, std::function<T(ChatStore &)> query) const
    {
        return WatchedQuery<T>(_worker, tables, std::move(query));
    }
    /// What each committed write to one of `tables` changed (`ChatChanges::everything()` first
    /// when `from` says so), on the thread of `context`, for as long as the returned subscription
    /// lives.
    [[nodiscard]] WatchSubscription
    watchChanges(ChatTables tables, QObject *context, ChangeWatch::OnChanges onChanges,
                 ChangeWatch::OnError onError = {},
                 ChangeWatch::From from = ChangeWatch::From::everything) const
    {
        auto watch = std::make_shared<ChangeWatch>(tables, context, std::move(onChanges),
                                                   std::move(onError), from);
        _worker->addWatch(watch);
        return WatchSubscription(std::move(watch));
    }

private:
    std::shared_ptr<DatabaseWorker> _worker;
};
