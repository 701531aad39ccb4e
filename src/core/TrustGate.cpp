/*
 * Keeps one process-wide future that exchanges to non-http addresses await and plain http skips.
 */
#include "core/TrustGate.h"

#include <QCoroFuture>

namespace TrustGate {

namespace {

QFuture<void> &pending()
{
    static QFuture<void> future;
    return future;
}

} // namespace

void holdUntil(QFuture<void> rootsAdded)
{
    pending() = std::move(rootsAdded);
}

QCoro::Task<> passed(QUrl url)
{
    if (url.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) == 0)
        co_return;
    // Until holdUntil is called this is a default-constructed future, which Qt counts as finished,
    // so nothing waits.
    const QFuture<void> future = pending();
    if (future.isValid() && !future.isFinished())
        co_await future;
}

} // namespace TrustGate
