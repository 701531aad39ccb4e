/*
 * Drives one PUT over a socket of its own, entirely from signals on the calling thread. Once the
 * connection is ready the head goes out, then each signal that bytes have left refills the socket
 * from the file, while incoming bytes are collected and tested for a complete answer. Each way to
 * end goes through `finish`, which completes the future the coroutine waits on. The handlers share
 * the coroutine's locals by reference, and the outcome is handed back without being interpreted.
 */
#include "core/PutPump.h"

#include "core/AppLog.h"
#include "core/HttpAnswer.h"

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

namespace {

constexpr qint64 piece = 256 * 1024;
// Tested before a piece is added, so the queue can pass it by less than one piece: with 1,000,000
// bytes waiting, another 262,144 still go in.
constexpr qint64 queuedAtMost = 4 * piece;
/// A storage answer is a few hundred bytes: with its head, interim answers and chunk framing it
/// stays far below this, whatever the reader's own bounds let through.
constexpr qsizetype longestAnswer = 4 * 1024 * 1024;

} // namespace

QCoro::Task<PumpOutcome> pumpPut(QUrl url, PutHead head, QNetworkProxy proxy, QIODevice &body,
                                 qint64 length,
                                 std::function<void(qint64 sent, qint64 total)> progress,
                                 QPointer<CancelToken> cancel, std::chrono::milliseconds stallLimit,
                                 QString where)
{
    const bool secure = url.scheme() == QLatin1String("https");
    std::unique_ptr<QTcpSocket> socket =
        secure ? std::make_unique<QSslSocket>() : std::make_unique<QTcpSocket>();
    QTcpSocket *raw = socket.get();
    // A forwarded head is already addressed to the proxy, so the socket connects there as to a
    // plain host and must not open a tunnel of its own.
    raw->setProxy(head.forwarded ? QNetworkProxy(QNetworkProxy::NoProxy) : proxy);
    PumpOutcome outcome;
    qint64 handedOver = 0; // body bytes written into the socket
    qint64 passedOn = 0;   // bytes the socket passed to the system, head included
    qint64 reported = 0;
    bool done = false;
    QPromise<void> promise;
    QFuture<void> finished = promise.future();
    promise.start();

    // Several signals can report the end of one connection; `done` lets only the first complete
    // the promise.
    auto finish = [&] {
        if (done)
            return;
        done = true;
        promise.finish();
    };
    // The first verdict stays. `done` is set before the abort, because aborting raises
    // `disconnected`, whose handler runs into `finish` again.
    auto giveUp = [&](TransportFailureKind kind, const QString &text) {
        if (!outcome.verdict) {
            outcome.verdict = kind;
            outcome.verdictText = text;
        }
        finish();
        raw->abort();
    };
    auto waiting = [&] {
        qint64 bytes = raw->bytesToWrite();
        if (secure)
            bytes += static_cast<QSslSocket *>(raw)->encryptedBytesToWrite();
        return bytes;
    };
    bool started = false; // the head is out: the body may follow
    auto pump = [&] {
        while (started && !done && handedOver < length && waiting() < queuedAtMost) {
            const QByteArray chunk = body.read(std::min(piece, length - handedOver));
            // An empty read means an error or a file shorter than `length`; either way the
            // Content-Length already sent cannot be met.
            if (chunk.isEmpty()) {
                giveUp(TransportFailureKind::unknown,
                       QStringLiteral("файл не читается: %1").arg(body.errorString()));
                return;
            }
            raw->write(chunk);
            handedOver += chunk.size();
        }
    };
    // The disconnected handler can come here after an abort, when the device is already closed and
    // can't be read.
    auto drain = [&] {
        if (raw->isOpen())
            outcome.received += raw->readAll();
    };
    // A server that takes no byte and says nothing holds the upload (and the outbox behind it)
    // for ever: after `stallLimit` of that it is abandoned and tried again later.
    QTimer stall;
    stall.setSingleShot(true);
    QObject::connect(&stall, &QTimer::timeout, &stall, [&] {
        if (done)
            return;
        // Names the phase that stalled: before the head is out it is connectionTimeout, with 1 MB
        // of 10 MB handed over sendTimeout, and with everything sent and the queues empty
        // receiveTimeout.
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
    // Restarts the full limit at each sign of life, but not after the end, so no late time-out is
    // armed.
    auto moved = [&] {
        if (!done)
            stall.start(stallLimit);
    };
    auto takeAnswer = [&] {
        drain();
        moved();
        if (outcome.received.size() > longestAnswer) {
            // Gives up first, since the log line below takes its text from the verdict.
            giveUp(TransportFailureKind::unknown,
                   QStringLiteral("ответ хранилища отвергнут: ответ длиннее %1 байт")
                       .arg(longestAnswer));
            AppLog::warn(QStringLiteral("http"),
                         where + QStringLiteral(" → ") + outcome.verdictText);
        } else if (HttpAnswer::read(outcome.received, outcome.closed).state !=
                   HttpAnswer::State::incomplete) {
            finish(); // answered, perhaps early (a refusal before the whole body)
        }
    };
    // Until `started` is set, `pump` does nothing: the TLS handshake raises write signals too, and
    // no body byte may go ahead of the head.
    auto start = [&] {
        raw->write(head.bytes);
        started = true;
        pump();
    };

    // Declared after what the handlers capture, so it is destroyed first and cuts their
    // connections before those locals go.
    QObject context;
    if (secure)
        QObject::connect(static_cast<QSslSocket *>(raw), &QSslSocket::encrypted, &context, start);
    else
        QObject::connect(raw, &QTcpSocket::connected, &context, start);
    QObject::connect(raw, &QTcpSocket::bytesWritten, &context, [&](qint64 bytes) {
        moved();
        passedOn += bytes;
        // The head's bytes are not progress: with a head of 300 bytes, 200 passed on gives 0 and
        // 262,444 gives 262,144.
        const qint64 sent = std::clamp<qint64>(passedOn - head.bytes.size(), 0, length);
        if (sent > reported) {
            reported = sent;
            if (progress)
                progress(sent, length);
        }
        // If `progress` cancelled the upload, `done` is set by now and nothing more is read.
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
    QObject::connect(raw, &QTcpSocket::disconnected, &context, [&] {
        outcome.closed = true;
        drain();
        finish();
    });
    // Reads what has arrived first, so a refusal sent just before a reset still reaches
    // readPutAnswer. A remote close counts as the end of the answer, not as an error.
    QObject::connect(raw, &QTcpSocket::errorOccurred, &context,
                     [&](QAbstractSocket::SocketError error) {
                         drain();
                         if (error == QAbstractSocket::RemoteHostClosedError)
                             outcome.closed = true;
                         else if (!outcome.socketError) {
                             outcome.socketError = error;
                             outcome.socketErrorText = raw->errorString();
                         }
                         finish();
                     });
    // The errors are only noted, not ignored, so the handshake still fails and errorOccurred ends
    // the upload.
    if (secure)
        QObject::connect(static_cast<QSslSocket *>(raw), &QSslSocket::sslErrors, &context,
                         [&](const QList<QSslError> &errors) {
                             for (const QSslError &error : errors)
                                 outcome.certificateErrors << error.errorString();
                         });
    if (cancel) {
        QObject::connect(cancel, &CancelToken::cancelled, &context, [&] {
            giveUp(TransportFailureKind::cancel, QStringLiteral("загрузка отменена"));
        });
        // A token cancelled before the connect above may not signal again, so its state is checked
        // as well; `done` then keeps the socket from connecting.
        if (cancel->isCancelled())
            giveUp(TransportFailureKind::cancel, QStringLiteral("загрузка отменена"));
    }
    if (!done) {
        const quint16 port = quint16(url.port(secure ? 443 : 80));
        // Arms the limit before connecting, so name lookup, connection and handshake are covered
        // too.
        moved();
        if (secure)
            static_cast<QSslSocket *>(raw)->connectToHostEncrypted(url.host(), port);
        else if (head.forwarded)
            raw->connectToHost(proxy.hostName(), proxy.port());
        else
            raw->connectToHost(url.host(), port);
    }

    co_await finished;
    stall.stop();
    // Cut before the abort, whose `disconnected` would otherwise mark a complete answer's
    // connection as closed by the server.
    QObject::disconnect(raw, nullptr, &context, nullptr);
    if (cancel)
        QObject::disconnect(cancel, nullptr, &context, nullptr);
    raw->abort();

    co_return outcome;
}
