/*
 * Uploads a device's bytes as one HTTP/1.1 PUT over a socket it drives itself. The head is built
 * and checked first; then socket, timer and cancel signals call a set of lambdas that share the
 * coroutine's locals by reference. These push the body piece by piece, collect the answer and end
 * the wait by finishing one promise. Once resumed, the coroutine cuts the signals off and judges
 * the outcome in a fixed order: its own verdict, a malformed answer, the status, a TLS failure,
 * another socket error, a close without an answer.
 */
#include "core/StreamedPut.h"

#include "core/AppLog.h"
#include "core/HttpAnswer.h"
#include "core/NetworkProxy.h"
#include "core/TrustGate.h"

#include <QCoroFuture>
#include <QFuture>
#include <QIODevice>
#include <QPromise>
#include <QSslError>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <memory>
#include <optional>

namespace {

constexpr qint64 piece = 256 * 1024;
// 4 × 256 KiB = 1 MiB. The limit is checked before a piece is read, so the queue can overshoot it
// by about one piece.
constexpr qint64 queuedAtMost = 4 * piece;
/// A storage answer is a few hundred bytes: with its head, interim answers and chunk framing it
/// stays far below this, whatever the reader's own bounds let through.
constexpr qsizetype longestAnswer = 4 * 1024 * 1024;

/// A header name as HTTP allows it (a token), so a value from the server cannot end the head.
bool isToken(const QByteArray &name)
{
    static const QByteArray extra = "!#$%&'*+-.^_`|~";
    // An empty name would pass the loop below and give a header line that starts with its colon.
    if (name.isEmpty())
        return false;
    for (const char c : name) {
        const bool alnum =
            (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!alnum && !extra.contains(c))
            return false;
    }
    return true;
}

// A CR or LF would end the line and let the rest of the value pass as another header.
bool isFieldValue(const QByteArray &value)
{
    return !value.contains('\r') && !value.contains('\n') && !value.contains('\0');
}

// Errors not listed, such as a proxy asking for a login, become `unknown`. A failed TLS handshake
// is sorted out by the caller before it gets here.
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

TransportFailure failureOf(TransportFailureKind kind, const QString &text)
{
    TransportFailure failure;
    failure.kind = kind;
    failure.message = text;
    failure.error = text;
    return failure;
}

} // namespace

// `body` is held by reference: the caller must keep the device alive and open until the task has
// finished. The signals and the timer need a running event loop on this thread.
QCoro::Task<HttpResult> putStreamed(QUrl url, QIODevice &body, qint64 length,
                                    QList<std::pair<QByteArray, QByteArray>> headers,
                                    std::function<void(qint64 sent, qint64 total)> progress,
                                    QPointer<CancelToken> cancel,
                                    std::chrono::milliseconds stallLimit)
{
    co_await TrustGate::passed(url);
    HttpResult result;
    const bool secure = url.scheme() == QLatin1String("https");
    if (!secure && url.scheme() != QLatin1String("http")) {
        result.failure =
            failureOf(TransportFailureKind::unknown, QStringLiteral("адрес хранилища не HTTP(S)"));
        co_return result;
    }
    // Signed addresses carry their signature in the query: the log names only the object.
    const QString where =
        QStringLiteral("PUT ") +
        url.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo | QUrl::RemoveFragment);
    // A plain request goes to an HTTP proxy whole (absolute address); https and SOCKS5 pass
    // through a tunnel the socket opens itself.
    const QNetworkProxy proxy = proxyFor(url);
    const bool forwarded = !secure && (proxy.type() == QNetworkProxy::HttpProxy ||
                                       proxy.type() == QNetworkProxy::HttpCachingProxy);
    QByteArray target =
        forwarded
            ? url.toEncoded(QUrl::RemoveUserInfo | QUrl::RemoveFragment)
            : url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    // An address without a path leaves an empty target or just "?b=1", but a request target in
    // this form must begin with a slash.
    if (!forwarded && !target.startsWith('/'))
        target.prepend('/');
    // What remains is "//host:8443"; `mid(2)` drops the slashes. The port appears only if the
    // address names one.
    const QByteArray authority =
        url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveUserInfo | QUrl::RemovePath |
                      QUrl::RemoveQuery | QUrl::RemoveFragment)
            .mid(2);
    QByteArray head = "PUT " + target + " HTTP/1.1\r\nHost: " + authority + "\r\n";
    // Only a forwarded request carries the proxy login in its own head. For a tunnel the socket
    // gets the login with the proxy object below.
    if (forwarded && !proxy.user().isEmpty())
        head += "Proxy-Authorization: Basic " +
                (proxy.user() + u':' + proxy.password()).toUtf8().toBase64() + "\r\n";
    for (const auto &[name, value] : std::as_const(headers)) {
        // The headers come from the server's announcement: nothing in them may add a line.
        if (!isToken(name) || !isFieldValue(value)) {
            result.failure = failureOf(TransportFailureKind::unknown,
                                       QStringLiteral("недопустимый заголовок запроса: %1")
                                           .arg(QString::fromLatin1(name.left(100))));
            co_return result;
        }
        // Header names ignore case, so "Host" and "HOST" must both be caught; a second Host or
        // Content-Length would contradict the one written here.
        const QByteArray lower = name.toLower();
        // Framing is this function's own business.
        if (lower == "content-length" || lower == "host" || lower == "connection" ||
            lower == "transfer-encoding" || lower == "expect")
            continue;
        head += name + ": " + value + "\r\n";
    }
    // The body goes out unchunked, so exactly `length` bytes must follow. Asking for a close also
    // lets the end of the connection mark the end of an answer that states no length.
    head += "Content-Length: " + QByteArray::number(length) + "\r\nConnection: close\r\n\r\n";

    std::unique_ptr<QTcpSocket> socket =
        secure ? std::make_unique<QSslSocket>() : std::make_unique<QTcpSocket>();
    QTcpSocket *raw = socket.get();
    // A forwarded request connects to the proxy's address as an ordinary host, so the socket must
    // not apply the proxy a second time.
    raw->setProxy(forwarded ? QNetworkProxy(QNetworkProxy::NoProxy) : proxy);
    QByteArray received;
    qint64 handedOver = 0; // body bytes written into the socket
    qint64 passedOn = 0;   // bytes the socket passed to the system, head included
    qint64 reported = 0;
    bool done = false;
    bool closed = false;
    // Set only by `giveUp`: a decision made on this side, which outranks whatever was received.
    std::optional<TransportFailureKind> verdict;
    QString verdictText;
    std::optional<QAbstractSocket::SocketError> socketError;
    QString socketErrorText;
    QStringList certificateErrors;
    QPromise<void> promise;
    QFuture<void> finished = promise.future();
    promise.start();

    // Several signals can end one exchange, for instance an error followed by a disconnect; `done`
    // makes sure the promise is finished once.
    auto finish = [&] {
        if (done)
            return;
        done = true;
        promise.finish();
    };
    // The first reason stays: a cancel after a stall does not replace it. `finish` comes before
    // `abort` so that signals raised by the abort find `done` already set.
    auto giveUp = [&](TransportFailureKind kind, const QString &text) {
        if (!verdict) {
            verdict = kind;
            verdictText = text;
        }
        finish();
        raw->abort();
    };
    // TLS keeps two queues, plain bytes not yet encrypted and encrypted bytes not yet sent.
    // Counting just one would let the other grow unchecked.
    auto waiting = [&] {
        qint64 bytes = raw->bytesToWrite();
        if (secure)
            bytes += static_cast<QSslSocket *>(raw)->encryptedBytesToWrite();
        return bytes;
    };
    bool started = false; // the head is out: the body may follow
    // Fills the queue up to its limit and returns; the write signals call it again as the queue
    // drains. A 600 KiB body goes in as pieces of 256, 256 and 88 KiB.
    auto pump = [&] {
        while (started && !done && handedOver < length && waiting() < queuedAtMost) {
            const QByteArray chunk = body.read(std::min(piece, length - handedOver));
            // Nothing read before `length` is reached means a read error or a file that has
            // shrunk. The announced Content-Length can no longer be met, so the upload ends here.
            if (chunk.isEmpty()) {
                giveUp(TransportFailureKind::unknown,
                       QStringLiteral("файл не читается: %1").arg(body.errorString()));
                return;
            }
            raw->write(chunk);
            handedOver += chunk.size();
        }
    };
    auto drain = [&] {
        if (raw->isOpen())
            received += raw->readAll();
    };
    // A server that takes no byte and says nothing holds the upload (and the outbox behind it)
    // for ever: after `stallLimit` of that it is abandoned and tried again later.
    QTimer stall;
    stall.setSingleShot(true);
    QObject::connect(&stall, &QTimer::timeout, &stall, [&] {
        if (done)
            return;
        // The kind tells how far the exchange got: no head sent yet, body bytes still unread or
        // queued, or everything sent and the answer outstanding. With the whole file read but 40
        // KiB still queued, it is a send time-out.
        const TransportFailureKind kind = !started ? TransportFailureKind::connectionTimeout
                                          : handedOver < length || waiting() > 0
                                              ? TransportFailureKind::sendTimeout
                                              : TransportFailureKind::receiveTimeout;
        const QString text =
            QStringLiteral(
                "загрузка остановлена: %1 мс хранилище не принимает данных и не отвечает")
                .arg(stallLimit.count());
        AppLog::warn(QStringLiteral("http"), where + QStringLiteral(" → ") + text);
        giveUp(kind, text);
    });
    // Each sign of life restarts the timer, so the limit measures silence and not the total time:
    // a ten-minute upload passes if no gap reaches `stallLimit`.
    auto moved = [&] {
        if (!done)
            stall.start(stallLimit);
    };
    // The bytes collected so far are parsed again from the start on each arrival. A malformed
    // answer ends the wait as a complete one does; it is told apart after the wait.
    auto takeAnswer = [&] {
        drain();
        moved();
        if (received.size() > longestAnswer) {
            giveUp(TransportFailureKind::unknown,
                   QStringLiteral("ответ хранилища отвергнут: ответ длиннее %1 байт")
                       .arg(longestAnswer));
            AppLog::warn(QStringLiteral("http"), where + QStringLiteral(" → ") + verdictText);
        } else if (HttpAnswer::read(received, closed).state != HttpAnswer::State::incomplete) {
            finish(); // answered, perhaps early (a refusal before the whole body)
        }
    };
    auto start = [&] {
        raw->write(head);
        started = true;
        pump();
    };

    // Declared after the locals the handlers use, so it is destroyed before them and takes its
    // connections along.
    QObject context;
    // On a TLS socket `connected` comes before the handshake, so the head waits for `encrypted`.
    if (secure)
        QObject::connect(static_cast<QSslSocket *>(raw), &QSslSocket::encrypted, &context, start);
    else
        QObject::connect(raw, &QTcpSocket::connected, &context, start);
    QObject::connect(raw, &QTcpSocket::bytesWritten, &context, [&](qint64 bytes) {
        moved();
        passedOn += bytes;
        // The head is taken off the count: with a 300-byte head and 1000 bytes passed on, 700 are
        // reported. While the head is still going out the result is 0 and `progress` is not
        // called.
        const qint64 sent = std::clamp<qint64>(passedOn - head.size(), 0, length);
        if (sent > reported) {
            reported = sent;
            if (progress)
                progress(sent, length);
        }
        pump();
    });
    // Over TLS the plain bytes count as written once encrypted; what gates the next piece is the
    // encrypted queue, which drains with only this signal (the handshake raises it too).
    if (secure)
        QObject::connect(static_cast<QSslSocket *>(raw), &QSslSocket::encryptedBytesWritten,
                         &context, [&] {
                             moved();
                             pump();
                         });
    QObject::connect(raw, &QTcpSocket::readyRead, &context, takeAnswer);
    // `closed` is set for the final parse, where it can complete an answer that ends with the
    // connection; `drain` saves the last bytes first.
    QObject::connect(raw, &QTcpSocket::disconnected, &context, [&] {
        closed = true;
        drain();
        finish();
    });
    QObject::connect(raw, &QTcpSocket::errorOccurred, &context,
                     [&](QAbstractSocket::SocketError error) {
                         // A close by the server is the expected end after "Connection: close", so
                         // it is not kept as an error. Of the others the first is kept.
                         drain();
                         if (error == QAbstractSocket::RemoteHostClosedError)
                             closed = true;
                         else if (!socketError) {
                             socketError = error;
                             socketErrorText = raw->errorString();
                         }
                         finish();
                     });
    if (secure)
        QObject::connect(static_cast<QSslSocket *>(raw), &QSslSocket::sslErrors, &context,
                         [&](const QList<QSslError> &errors) {
                             // The errors are only collected, not ignored, so the handshake still
                             // fails; their texts later mark that failure as a certificate
                             // problem.
                             for (const QSslError &error : errors)
                                 certificateErrors << error.errorString();
                         });
    if (cancel) {
        QObject::connect(cancel, &CancelToken::cancelled, &context, [&] {
            giveUp(TransportFailureKind::cancel, QStringLiteral("загрузка отменена"));
        });
        // The token may have been cancelled before the connection above existed, so its state is
        // asked as well.
        if (cancel->isCancelled())
            giveUp(TransportFailureKind::cancel, QStringLiteral("загрузка отменена"));
    }
    if (!done) {
        const quint16 port = quint16(url.port(secure ? 443 : 80));
        // Started before connecting, so host lookup and handshake fall under the stall limit too.
        moved();
        if (secure)
            static_cast<QSslSocket *>(raw)->connectToHostEncrypted(url.host(), port);
        else if (forwarded)
            raw->connectToHost(proxy.hostName(), proxy.port());
        else
            raw->connectToHost(url.host(), port);
    }

    co_await finished;
    stall.stop();
    // Must precede the `abort` below, whose `disconnected` would otherwise set `closed` and change
    // how the received bytes are read.
    QObject::disconnect(raw, nullptr, &context, nullptr);
    if (cancel)
        QObject::disconnect(cancel, nullptr, &context, nullptr);
    raw->abort();

    const HttpAnswer answer = HttpAnswer::read(received, closed);
    if (verdict) {
        result.failure = failureOf(*verdict, verdictText);
        co_return result;
    }
    if (answer.state == HttpAnswer::State::malformed) {
        // Whatever status it began with, an answer out of bounds is no verdict of the server's.
        const QString text = QStringLiteral("ответ хранилища отвергнут: %1").arg(answer.problem);
        AppLog::warn(QStringLiteral("http"), where + QStringLiteral(" → ") + text);
        result.failure = failureOf(TransportFailureKind::unknown, text);
        co_return result;
    }
    if (answer.hasHead()) {
        // A cut-off body still carries the server's verdict in its status.
        result.status = answer.status;
        result.bytes = answer.body;
        // Redirects are not followed, so a 302 ends up below as a `badResponse` carrying its
        // status.
        if (answer.status >= 200 && answer.status <= 299)
            co_return result;
        TransportFailure failure =
            failureOf(TransportFailureKind::badResponse,
                      QStringLiteral("хранилище ответило %1").arg(answer.status));
        // `failureOf` put the text into `error` too; for an answered request the response takes
        // its place.
        failure.error.reset();
        failure.response = TransportFailure::Response{answer.status, nullptr};
        result.failure = std::move(failure);
        co_return result;
    }
    // Without collected certificate errors the handshake failed for another reason, which the flag
    // records beside the `unknown` kind.
    if (socketError == QAbstractSocket::SslHandshakeFailedError) {
        if (!certificateErrors.isEmpty()) {
            result.failure = failureOf(TransportFailureKind::badCertificate,
                                       certificateErrors.join(QStringLiteral("; ")));
        } else {
            result.failure = failureOf(TransportFailureKind::unknown, socketErrorText);
            result.failure->tlsHandshakeFailed = true;
        }
        co_return result;
    }
    if (socketError) {
        result.failure = failureOf(kindOf(*socketError), socketErrorText);
        co_return result;
    }
    // Left over when the connection ended without a complete head and no other error was kept.
    result.failure = failureOf(TransportFailureKind::connectionError,
                               QStringLiteral("соединение закрыто без ответа"));
    co_return result;
}
