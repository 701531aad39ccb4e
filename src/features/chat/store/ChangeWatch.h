#pragma once

#include "features/chat/store/ChatChanges.h"
#include "features/chat/store/DatabaseError.h"
#include "features/chat/store/WatchCore.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <mutex>

/// One observer of what changed, for a view over a long history that reads only the rows it
/// shows: what each committed write to one of its tables changed, and `everything` first unless
/// the observer reads the rows itself. Changes that arrive while a delivery waits for the
/// observer's thread are merged into it, so none is lost and a slow observer gets one.
class ChangeWatch : public WatchCore, public std::enable_shared_from_this<ChangeWatch>
{
public:
    using OnChanges = std::function<void(const ChatChanges &)>;
    using OnError = std::function<void(const AppException &)>;

    enum class From
    {
        /// The first delivery says everything changed: the observer reads its rows then.
        everything,
        /// Only what the writes after the subscription change. An observer that reads its rows
        /// itself, right after subscribing, asks for this: the worker runs jobs in order, so its
        /// read sees every write before it and is followed by the changes of every write after
        /// it. A first `everything` it ignored could carry, merged in, a change its read missed.
        nextWrite,
    };

    ChangeWatch(ChatTables tables, QObject *context, OnChanges onChanges, OnError onError,
                From from = From::everything)
        : WatchCore(tables)
        , _context(context)
        , _onChanges(std::move(onChanges))
        , _onError(std::move(onError))
        , _from(from)
    {}

    void start(ChatStore &store, QObject *mailbox) override
    {
        if (_from == From::everything)
            refresh(store, ChatChanges::everything(), mailbox);
    }

    void refresh(ChatStore &, const ChatChanges &changes, QObject *mailbox) override
    {
        if (!active())
            return;
        ChatChanges mine = changes;
        mine.tables &= tables();
        {
            std::lock_guard lock(_mutex);
            const bool posted = _posted;
            _pending |= mine;
            _posted = true;
            if (posted)
                return;
        }
        post(mailbox);
    }

    void fail(std::exception_ptr error, QObject *mailbox) override
    {
        {
            std::lock_guard lock(_mutex);
            _error = std::move(error);
            if (std::exchange(_posted, true))
                return;
        }
        post(mailbox);
    }

private:
    void post(QObject *mailbox)
    {
        QMetaObject::invokeMethod(
            mailbox, [self = shared_from_this()] { self->deliver(); }, Qt::QueuedConnection);
    }

    // On the observer's thread.
    void deliver()
    {
        ChatChanges changes;
        std::exception_ptr error;
        {
            std::lock_guard lock(_mutex);
            changes = std::exchange(_pending, ChatChanges());
            error = std::exchange(_error, nullptr);
            _posted = false;
        }
        if (!active() || !_context)
            return;
        if (error && _onError) {
            try {
                std::rethrow_exception(error);
            } catch (const AppException &e) {
                _onError(e);
            } catch (...) {
                _onError(DatabaseError(QStringLiteral("Ошибка базы данных чата")));
            }
        }
        if (!changes.empty())
            _onChanges(changes);
    }

    QPointer<QObject> _context;
    OnChanges _onChanges;
    OnError _onError;
    From _from;
    std::mutex _mutex;
    ChatChanges _pending;
    std::exception_ptr _error;
    bool _posted = false;
};
