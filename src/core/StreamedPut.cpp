/*
 * Runs a streamed upload from checks to result: it waits for TrustGate, refuses unusable addresses
 * and headers before any connection is made, lets pumpPut move the bytes and has readPutAnswer
 * judge the outcome. Refusals come back as failures without a status.
 */
#include "core/StreamedPut.h"

#include "core/NetworkProxy.h"
#include "core/PutAnswer.h"
#include "core/PutHead.h"
#include "core/PutPump.h"
#include "core/TrustGate.h"

QCoro::Task<HttpResult> putStreamed(QUrl url, QIODevice &body, qint64 length,
                                    QList<std::pair<QByteArray, QByteArray>> headers,
                                    std::function<void(qint64 sent, qint64 total)> progress,
                                    QPointer<CancelToken> cancel,
                                    std::chrono::milliseconds stallLimit)
{
    co_await TrustGate::passed(url);
    HttpResult result;
    // pumpPut treats whatever is not https as plain HTTP on port 80 by default, so other schemes
    // must stop here.
    if (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")) {
        result.failure =
            putFailure(TransportFailureKind::unknown, QStringLiteral("адрес хранилища не HTTP(S)"));
        co_return result;
    }
    // Chosen once for both the head and the pump, which must agree on whether the request is
    // forwarded.
    const QNetworkProxy proxy = proxyFor(url);
    const PutHead head = PutHead::build(url, length, headers, proxy);
    if (!head.refusal.isEmpty()) {
        result.failure = putFailure(TransportFailureKind::unknown, head.refusal);
        co_return result;
    }
    // Signed addresses carry their signature in the query: the log names only the object.
    const QString where =
        QStringLiteral("PUT ") +
        url.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo | QUrl::RemoveFragment);
    const PumpOutcome outcome = co_await pumpPut(url, head, proxy, body, length,
                                                 std::move(progress), cancel, stallLimit, where);
    co_return readPutAnswer(outcome, where);
}
