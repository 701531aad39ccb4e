#pragma once

#include "features/chat/store/ChatChanges.h"

#include <atomic>
#include <exception>

class ChatStore;
class QObject;

/// The worker's side of one observer of a watched query: which tables it reads, whether the
/// observer is still there, and how to run the query again. Results travel to the observer's
/// thread by way of `mailbox`, an object that outlives the worker.
class WatchCore
{
public:
    explicit WatchCore(ChatTables tables)
        : _tables(tables)
    {}
    virtual ~WatchCore() = default;

    ChatTables tables() const { return _tables; }
    bool active() const { return _active.load(std::memory_order_acquire); }
    /// The observer left: no more runs, no more deliveries.
    void stop() { _active.store(false, std::memory_order_release); }

    /// Runs the query on the worker after `changes` and hands the result (or its failure) to the
    /// observer.
    virtual void refresh(ChatStore &store, const ChatChanges &changes, QObject *mailbox) = 0;
    /// The first run, as the observer is added: by default everything may differ.
    virtual void start(ChatStore &store, QObject *mailbox)
    {
        refresh(store, ChatChanges::everything(), mailbox);
    }
    /// Hands a failure that happened outside the query (the file could not be opened) to the
    /// observer.
    virtual void fail(std::exception_ptr error, QObject *mailbox) = 0;

private:
    ChatTables _tables;
    std::atomic<bool> _active{true};
};
