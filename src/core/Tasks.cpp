/*
 * Runs coroutines that nobody awaits inside a wrapper that catches what they throw, and turns the
 * exception being handled into text for the log.
 */
#include "core/Tasks.h"

#include "core/AppException.h"
#include "core/AppLog.h"

#include <exception>

namespace {

QCoro::Task<> guarded(QCoro::Task<> task, QString what)
{
    try {
        co_await std::move(task);
    } catch (...) {
        const QString text = describeCurrentException();
        AppLog::error(QStringLiteral("uncaught"),
                      what.isEmpty() ? text : what + QStringLiteral(": ") + text);
    }
}

} // namespace

QString describeCurrentException()
{
    try {
        // A bare rethrow is valid only while a handler is running; called with no exception in
        // flight it would end the program through std::terminate.
        throw;
    } catch (const AppException &e) {
        return e.toString();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("неизвестная ошибка");
    }
}

void startDetached(QCoro::Task<> task, QString what)
{
    // Tasks start eagerly and free themselves when done, so dropping the wrapper is safe.
    guarded(std::move(task), std::move(what));
}
