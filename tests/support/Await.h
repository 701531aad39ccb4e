#pragma once

#include <QCoreApplication>
#include <QCoroTask>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QString>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <type_traits>

namespace AwaitDetail {

/// Runs `task` on this thread's event loop until it ends, turning the loop with `spin(done)`, and
/// hands back its result or rethrows its exception.
template <typename T, typename Spin> T runToEnd(QCoro::Task<T> task, Spin spin)
{
    bool done = false;
    std::exception_ptr error;
    using Stored = std::conditional_t<std::is_void_v<T>, bool, T>;
    std::optional<Stored> result;
    QEventLoop loop;
    auto run = [&]() -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(task);
                result = true;
            } else {
                result.emplace(co_await std::move(task));
            }
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    auto running = run();
    spin(done, loop);
    if (!done)
        throw std::runtime_error("task did not finish in time");
    if (error)
        std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*result);
}

} // namespace AwaitDetail

/// Runs a task to its end on the test's event loop and hands back its result or its exception.
/// Gives up after `limitMs` (scaled like every wait of the tests) so that a broken test fails
/// instead of hanging.
template <typename T> T await(QCoro::Task<T> task, int limitMs = 20000)
{
    return AwaitDetail::runToEnd(std::move(task), [limitMs](const bool &done, QEventLoop &) {
#ifdef KESTRAVA_TEST_TIME
        QDeadlineTimer deadline(TestTime::scaled(limitMs));
#else
        QDeadlineTimer deadline(limitMs);
#endif
        while (!done && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    });
}

/// The same without a limit, in an event loop that sleeps while nothing happens (as the client's
/// does), so that benchmarks measure the work and not a polling loop.
template <typename T> T finish(QCoro::Task<T> task)
{
    return AwaitDetail::runToEnd(std::move(task), [](const bool &done, QEventLoop &loop) {
        if (!done)
            loop.exec();
    });
}

/// Watches this thread's event loop while a test waits: a timer ticks every `interval`, and the
/// longest stretch without a tick shows whether something held the thread. A call that blocks the
/// UI thread (a store query waited for on the spot, a picture encoded here, a body sent with a
/// blocking write) makes a stretch as long as itself, which an ordinary wait lets pass unseen.
/// The operation watched must take a while for the verdict to mean anything: hold the worker it
/// goes through with `waitForTicks`, delay the peer's answer, or give it real work.
class EventLoopChecker
{
public:
    using Clock = std::chrono::steady_clock;

    explicit EventLoopChecker(std::chrono::milliseconds interval = std::chrono::milliseconds(5))
        : _started(Clock::now())
        , _lastTick(_started)
    {
        _timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&_timer, &QTimer::timeout, [this] { tick(); });
        _timer.start(interval);
    }

    int ticks() const
    {
        std::lock_guard lock(_mutex);
        return _ticks;
    }

    /// The longest stretch without a tick, the one running now included.
    std::chrono::milliseconds longestStill() const
    {
        std::lock_guard lock(_mutex);
        return std::max(_longest, since(_lastTick));
    }

    std::chrono::milliseconds watched() const { return since(_started); }

    /// For a job on another thread (the store's worker, an encoder's): returns once this loop has
    /// ticked `count` more times, or after `limit` (then false). Queued ahead of the calls a test
    /// makes, it holds that thread until this loop is seen turning, so a call that waits for the
    /// thread by blocking this loop stands still for the whole `limit`.
    bool waitForTicks(int count, std::chrono::milliseconds limit = std::chrono::seconds(10)) const
    {
        std::unique_lock lock(_mutex);
        const int until = _ticks + count;
        return _ticked.wait_for(lock, limit, [&] { return _ticks >= until; });
    }

    /// Empty while the loop kept turning: it ticked at least `minTicks` times and never stood
    /// still for half the time watched. Otherwise what was seen, for the failure message.
    QString blocked(int minTicks = 3) const
    {
        const auto total = watched();
        const auto still = longestStill();
        const int seen = ticks();
        if (seen >= minTicks && still * 2 < total)
            return {};
        return QStringLiteral("the event loop stood still for %1 ms of %2 ms (%3 ticks)")
            .arg(still.count())
            .arg(total.count())
            .arg(seen);
    }

private:
    static std::chrono::milliseconds since(Clock::time_point when)
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - when);
    }

    void tick()
    {
        {
            std::lock_guard lock(_mutex);
            const Clock::time_point now = Clock::now();
            _longest = std::max(
                _longest, std::chrono::duration_cast<std::chrono::milliseconds>(now - _lastTick));
            _lastTick = now;
            ++_ticks;
        }
        _ticked.notify_all();
    }

    mutable std::mutex _mutex;
    mutable std::condition_variable _ticked;
    QTimer _timer;
    Clock::time_point _started;
    Clock::time_point _lastTick;
    std::chrono::milliseconds _longest{0};
    int _ticks = 0;
};

/// `await` that also fails (throws) when the task held this thread's event loop since `loop` was
/// made. Make the checker before the call that makes the task: a task runs its first steps at
/// once, and they are watched only when the checker already ticks.
template <typename T>
T awaitTurning(const EventLoopChecker &loop, QCoro::Task<T> task, int limitMs = 20000)
{
    auto check = [&loop] {
        const QString verdict = loop.blocked();
        if (!verdict.isEmpty())
            throw std::runtime_error(verdict.toStdString());
    };
    if constexpr (std::is_void_v<T>) {
        await(std::move(task), limitMs);
        check();
    } else {
        T result = await(std::move(task), limitMs);
        check();
        return result;
    }
}
