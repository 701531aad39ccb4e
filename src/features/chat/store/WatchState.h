/*
 * Carries query results from the database worker to the observer's thread through a single slot
 * guarded by a mutex. `refresh` and `fail` turn a result or an exception into an outcome,
 * `publish` puts it in the slot and queues `deliver` on the mailbox's thread, and `deliver`
 * empties the slot and calls the observer back. Instances must be owned by a `shared_ptr`, because
 * `publish` calls `shared_from_this`.
 */
#pragma once

#include "features/chat/store/DatabaseError.h"
#include "features/chat/store/WatchCore.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <mutex>
#include <variant>

/// One observer of a query returning T. The worker keeps only the newest result until the
/// observer's thread takes it, so a slow observer skips stale results instead of queueing them.
template <typename T>
class WatchState : public WatchCore, public std::enable_shared_from_this<WatchState<T>>
{
public:
    using Query = std::function<T(ChatStore &)>;
    using OnResult = std::function<void(const T &)>;
    using OnError = std::function<void(const AppException &)>;

    WatchState(ChatTables tables, Query query, QObject *context, OnResult onResult, OnError onError)
        : WatchCore(tables)
        , _query(std::move(query))
        , _context(context)
        , _onResult(std::move(onResult))
        , _onError(std::move(onError))
    {}

    void refresh(ChatStore &store, const ChatChanges &, QObject *mailbox) override
    {
        if (!active())
            return;
        try {
            publish(std::make_shared<const T>(_query(store)), mailbox);
        } catch (...) {
            publish(std::current_exception(), mailbox);
        }
    }

    void fail(std::exception_ptr error, QObject *mailbox) override
    {
        publish(std::move(error), mailbox);
    }

private:
    using Outcome = std::variant<std::monostate, std::shared_ptr<const T>, std::exception_ptr>;

    void publish(Outcome outcome, QObject *mailbox)
    {
        {
            std::lock_guard lock(_mutex);
            // A filled slot means a `deliver` call is already queued and will pick up the new
            // outcome: three results before it runs make one call, with the third.
            const bool posted = !std::holds_alternative<std::monostate>(_pending);
            _pending = std::move(outcome);
            if (posted)
                return;
        }
        // The captured pointer keeps this object alive until the queued call has run.
        QMetaObject::invokeMethod(
            mailbox, [self = this->shared_from_this()] { self->deliver(); }, Qt::QueuedConnection);
    }

    // On the observers' thread.
    void deliver()
    {
        Outcome outcome;
        {
            std::lock_guard lock(_mutex);
            // Emptying the slot makes the next `publish` queue a call again; callbacks run after
            // the lock is released, so a slow one does not block the worker.
            outcome = std::exchange(_pending, std::monostate());
        }
        // The observer may have left while the call was queued.
        if (!active() || !_context)
            return;
        if (const auto *result = std::get_if<std::shared_ptr<const T>>(&outcome)) {
            _onResult(**result);
            return;
        }
        const auto *error = std::get_if<std::exception_ptr>(&outcome);
        if (!error || !_onError)
            return;
        // Rethrowing is how the stored exception's type is found; anything but an `AppException`
        // is wrapped, since `_onError` takes only that.
        try {
            std::rethrow_exception(*error);
        } catch (const AppException &e) {
            _onError(e);
        } catch (const std::exception &e) {
            _onError(DatabaseError(
                QStringLiteral("Ошибка базы данных чата: %1").arg(QString::fromUtf8(e.what()))));
        } catch (...) {
            _onError(DatabaseError(QStringLiteral("Ошибка базы данных чата")));
        }
    }

    Query _query;
    QPointer<QObject> _context;
    OnResult _onResult;
    OnError _onError;
    std::mutex _mutex;
    Outcome _pending;
};
