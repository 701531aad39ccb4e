#include "core/HttpExchange.h"

#include "core/AppLog.h"
#include "core/BoundedJson.h"
#include "core/TrustGate.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslError>
#include <QTimer>
#include <algorithm>
#include <coroutine>
#include <memory>
#include <stdexcept>

namespace {

TransportFailureKind kindOf(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::UnknownNetworkError:
        return TransportFailureKind::connectionError;
    case QNetworkReply::TimeoutError:
    case QNetworkReply::ProxyTimeoutError:
        return TransportFailureKind::receiveTimeout;
    case QNetworkReply::OperationCanceledError:
        return TransportFailureKind::cancel;
    default:
        return TransportFailureKind::unknown;
    }
}

/// How a body decoded: as JSON, as text that is not JSON, or refused for its nesting.
enum class BodyShape
{
    json,
    notJson,
    tooDeep,
};

nlohmann::ordered_json decodeBody(const QByteArray &bytes, BodyShape &shape)
{
    shape = BodyShape::json;
    if (bytes.trimmed().isEmpty())
        return nullptr;
    BoundedJson::Decoded decoded =
        BoundedJson::decode(std::string_view(bytes.constData(), size_t(bytes.size())));
    switch (decoded.refusal) {
    case BoundedJson::Refusal::none:
        return std::move(decoded.value);
    case BoundedJson::Refusal::notJson:
        shape = BodyShape::notJson;
        return bytes.toStdString();
    case BoundedJson::Refusal::tooDeep:
        break;
    }
    // Nothing of it is kept: every later copy of such a value would recurse level by level.
    shape = BodyShape::tooDeep;
    return nullptr;
}

/// The named operations, not a custom verb: only they report when the request has been written,
/// which the connect time-out relies on.
QNetworkReply *send(QNetworkAccessManager &network, const HttpExchange &exchange)
{
    const QNetworkRequest &request = exchange.request;
    const QByteArray &method = exchange.method;
    if (method == "GET")
        return network.get(request);
    if (method == "DELETE")
        return network.deleteResource(request);
    if (method == "POST")
        return exchange.bodyDevice ? network.post(request, exchange.bodyDevice)
                                   : network.post(request, exchange.body);
    if (method == "PUT")
        return exchange.bodyDevice ? network.put(request, exchange.bodyDevice)
                                   : network.put(request, exchange.body);
    return exchange.bodyDevice ? network.sendCustomRequest(request, method, exchange.bodyDevice)
                               : network.sendCustomRequest(request, method, exchange.body);
}

/// Waits until the reply has finished, or until it is deleted unfinished: the manager deletes
/// its replies when it is destroyed (the client closing). A wait on `finished` alone would then
/// never resume, and every coroutine waiting on this exchange would stay suspended for ever, with
/// all it holds.
class ReplySettled
{
public:
    explicit ReplySettled(QNetworkReply *reply)
        : _reply(reply)
    {}
    bool await_ready() const noexcept { return _reply->isFinished(); }
    void await_suspend(std::coroutine_handle<> waiting)
    {
        _waiting = waiting;
        _finished = QObject::connect(_reply, &QNetworkReply::finished, [this] { settle(false); });
        _destroyed = QObject::connect(_reply, &QObject::destroyed, [this] { settle(true); });
    }
    /// False when the reply is gone: it must not be touched any more.
    bool await_resume() const noexcept { return !_gone; }

private:
    void settle(bool gone)
    {
        _gone = gone;
        QObject::disconnect(_finished);
        QObject::disconnect(_destroyed);
        _waiting.resume();
    }

    QNetworkReply *_reply;
    std::coroutine_handle<> _waiting;
    QMetaObject::Connection _finished;
    QMetaObject::Connection _destroyed;
    bool _gone = false;
};

} // namespace

QCoro::Task<HttpResult> performExchange(QNetworkAccessManager &network, HttpExchange exchange)
{
    co_await TrustGate::passed(exchange.request.url());
    // Qt follows redirects by default, carrying the request's headers (the terminal key, the
    // pairing secret) to wherever the answer points. A redirect here is an answer like any other:
    // its status fails the request.
    exchange.request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                                  QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply *raw = send(network, exchange);
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(
        raw, [](QNetworkReply *r) { r->deleteLater(); });

    // QNetworkAccessManager only knows one inactivity time-out for the whole exchange, which cannot
    // tell "no connection" from "no answer". Two timers of our own can: the first runs until the
    // request has been written to an established connection, the second after that.
    std::optional<TransportFailureKind> ownVerdict;
    QStringList certificateErrors;
    QTimer connectTimer;
    QTimer receiveTimer;
    connectTimer.setSingleShot(true);
    receiveTimer.setSingleShot(true);
    auto giveUp = [&](TransportFailureKind kind) {
        if (!ownVerdict)
            ownVerdict = kind;
        raw->abort();
    };
    QObject::connect(&connectTimer, &QTimer::timeout, raw,
                     [&] { giveUp(TransportFailureKind::connectionTimeout); });
    QObject::connect(&receiveTimer, &QTimer::timeout, raw,
                     [&] { giveUp(TransportFailureKind::receiveTimeout); });
    auto rearmReceive = [&] {
        if (exchange.receiveTimeout && !raw->isFinished())
            receiveTimer.start(*exchange.receiveTimeout);
    };
    // Refused as soon as the head announces too much, or once more than that has arrived.
    std::optional<qint64> oversized;
    auto checkSize = [&](qint64 size) {
        if (!exchange.longestAnswer || size <= *exchange.longestAnswer || oversized)
            return;
        oversized = size;
        AppLog::warn(QStringLiteral("http"),
                     QStringLiteral("%1 %2: ответ в %3 байт отклонён, допустимо не больше %4")
                         .arg(QString::fromLatin1(exchange.method), exchange.request.url().path())
                         .arg(size)
                         .arg(*exchange.longestAnswer));
        giveUp(TransportFailureKind::unknown);
    };
    QObject::connect(raw, &QNetworkReply::requestSent, raw, [&] {
        connectTimer.stop();
        rearmReceive();
    });
    QObject::connect(raw, &QNetworkReply::metaDataChanged, raw, [&] {
        connectTimer.stop();
        rearmReceive();
        bool known = false;
        const qint64 announced =
            raw->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        if (known)
            checkSize(announced);
    });
    QObject::connect(raw, &QNetworkReply::downloadProgress, raw,
                     [&](qint64 received, qint64 total) {
                         rearmReceive();
                         checkSize(std::max(received, total));
                     });
    QObject::connect(raw, &QNetworkReply::uploadProgress, raw, [&](qint64 sent, qint64 total) {
        if (sent > 0)
            connectTimer.stop();
        // The transport closes with a (0, 0) report, which is no progress to show.
        if (sent <= 0 && total <= 0)
            return;
        if (exchange.uploadProgress)
            exchange.uploadProgress(sent, total);
    });
    QObject::connect(raw, &QNetworkReply::sslErrors, raw, [&](const QList<QSslError> &errors) {
        for (const QSslError &error : errors)
            certificateErrors << error.errorString();
    });
    QMetaObject::Connection cancelConnection;
    if (exchange.cancel) {
        cancelConnection = QObject::connect(exchange.cancel, &CancelToken::cancelled, raw,
                                            [&] { giveUp(TransportFailureKind::cancel); });
        if (exchange.cancel->isCancelled())
            giveUp(TransportFailureKind::cancel);
    }
    if (exchange.connectTimeout && !raw->isFinished())
        connectTimer.start(*exchange.connectTimeout);

    ReplySettled settled(raw);
    const bool replyAlive = co_await settled;
    if (!replyAlive) {
        // Deleted with its manager: nothing of it is left to read or to free.
        reply.release();
        throw std::runtime_error("сетевой клиент закрыт, запрос прерван");
    }
    connectTimer.stop();
    receiveTimer.stop();
    raw->disconnect();
    QObject::disconnect(cancelConnection);

    HttpResult result;
    const QVariant statusAttribute = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (raw->isOpen() && !oversized)
        result.bytes = raw->readAll();
    BodyShape shape = BodyShape::json;
    if (statusAttribute.isValid()) {
        result.status = statusAttribute.toInt();
        if (exchange.decodeJson)
            result.body = decodeBody(result.bytes, shape);
        if (shape == BodyShape::tooDeep)
            AppLog::warn(
                QStringLiteral("http"),
                QStringLiteral("%1 %2: ответ %3 отклонён, вложенность глубже %4 уровней")
                    .arg(QString::fromLatin1(exchange.method), exchange.request.url().path())
                    .arg(result.status)
                    .arg(BoundedJson::deepestNesting));
    }

    TransportFailure failure;
    failure.message = raw->errorString();
    if (ownVerdict) {
        failure.kind = *ownVerdict;
        if (oversized)
            failure.error = QStringLiteral("ответ сервера слишком велик (%1 байт)").arg(*oversized);
    } else if (statusAttribute.isValid()) {
        if (result.status >= 200 && result.status <= 299) {
            if (shape == BodyShape::json)
                co_return result;
            // A 2xx whose body is not the JSON we asked for is a failed request, not a crash later.
            failure.kind = TransportFailureKind::unknown;
            failure.error = shape == BodyShape::tooDeep
                                ? QStringLiteral("ответ сервера вложен слишком глубоко")
                                : QStringLiteral("ответ сервера не является JSON");
        } else {
            failure.kind = TransportFailureKind::badResponse;
        }
        failure.response = TransportFailure::Response{result.status, std::move(result.body)};
    } else if (raw->error() == QNetworkReply::SslHandshakeFailedError &&
               !certificateErrors.isEmpty()) {
        failure.kind = TransportFailureKind::badCertificate;
        failure.error = certificateErrors.join(QStringLiteral("; "));
    } else if (raw->error() == QNetworkReply::SslHandshakeFailedError) {
        failure.kind = TransportFailureKind::unknown;
        failure.tlsHandshakeFailed = true;
        failure.error = raw->errorString();
    } else if (raw->error() == QNetworkReply::NoError) {
        failure.kind = TransportFailureKind::unknown;
        failure.error = QStringLiteral("ответ без HTTP-статуса");
    } else {
        failure.kind = kindOf(raw->error());
        failure.error = raw->errorString();
    }
    result.failure = std::move(failure);
    co_return result;
}
