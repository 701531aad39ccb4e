#pragma once

#include <QCoreApplication>
#include <QCoroTask>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <exception>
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
