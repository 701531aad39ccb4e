/*
 * Turns what pumpPut left behind into the HttpResult that putStreamed returns. The order of the
 * checks decides which cause wins: a verdict reached by the pump, then a malformed answer, then a
 * parsed head with its status, and only after these the socket's own error. The first match
 * returns.
 */
#include "core/PutAnswer.h"

#include "core/AppLog.h"
#include "core/HttpAnswer.h"

namespace {

// Sorts socket errors into failure kinds: lost or refused connections become connectionError,
// socket and proxy time-outs receiveTimeout, the rest unknown.
TransportFailureKind kindOf(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
    case QAbstractSocket::RemoteHostClosedError:
    case QAbstractSocket::HostNotFoundError:
    case QAbstractSocket::NetworkError:
    case QAbstractSocket::TemporaryError:
    case QAbstractSocket::ProxyConnectionRefusedError:
    case QAbstractSocket::ProxyConnectionClosedError:
    case QAbstractSocket::ProxyNotFoundError:
        return TransportFailureKind::connectionError;
    case QAbstractSocket::SocketTimeoutError:
    case QAbstractSocket::ProxyConnectionTimeoutError:
        return TransportFailureKind::receiveTimeout;
    default:
        return TransportFailureKind::unknown;
    }
}

} // namespace

TransportFailure putFailure(TransportFailureKind kind, const QString &text)
{
    TransportFailure failure;
    failure.kind = kind;
    failure.message = text;
    failure.error = text;
    return failure;
}

HttpResult readPutAnswer(const PumpOutcome &outcome, const QString &where)
{
    HttpResult result;
    const HttpAnswer answer = HttpAnswer::read(outcome.received, outcome.closed);
    // Checked before the answer: an upload cancelled while a 200 was arriving still reports
    // cancel, with status 0.
    if (outcome.verdict) {
        result.failure = putFailure(*outcome.verdict, outcome.verdictText);
        return result;
    }
    if (answer.state == HttpAnswer::State::malformed) {
        // Whatever status it began with, an answer out of bounds is no verdict of the server's.
        const QString text = QStringLiteral("ответ хранилища отвергнут: %1").arg(answer.problem);
        AppLog::warn(QStringLiteral("http"), where + QStringLiteral(" → ") + text);
        result.failure = putFailure(TransportFailureKind::unknown, text);
        return result;
    }
    // Comes before the socket error, so a 403 followed by a connection reset is reported as
    // badResponse with status 403.
    if (answer.hasHead()) {
        // A cut-off body still carries the server's verdict in its status.
        result.status = answer.status;
        result.bytes = answer.body;
        if (answer.status >= 200 && answer.status <= 299)
            return result;
        TransportFailure failure =
            putFailure(TransportFailureKind::badResponse,
                       QStringLiteral("хранилище ответило %1").arg(answer.status));
        // putFailure also fills `error`; a refusal carries its response instead.
        failure.error.reset();
        failure.response = TransportFailure::Response{answer.status, nullptr};
        result.failure = std::move(failure);
        return result;
    }
    // Certificate complaints collected during the handshake make it badCertificate; without them
    // only tlsHandshakeFailed tells this from other unknown failures.
    if (outcome.socketError == QAbstractSocket::SslHandshakeFailedError) {
        if (!outcome.certificateErrors.isEmpty()) {
            result.failure = putFailure(TransportFailureKind::badCertificate,
                                        outcome.certificateErrors.join(QStringLiteral("; ")));
        } else {
            result.failure = putFailure(TransportFailureKind::unknown, outcome.socketErrorText);
            result.failure->tlsHandshakeFailed = true;
        }
        return result;
    }
    if (outcome.socketError) {
        result.failure = putFailure(kindOf(*outcome.socketError), outcome.socketErrorText);
        return result;
    }
    // pumpPut records a remote close as `closed`, not as socketError, so a server hanging up
    // before a complete head ends here.
    result.failure = putFailure(TransportFailureKind::connectionError,
                                QStringLiteral("соединение закрыто без ответа"));
    return result;
}
