/*
 * Accepts connections on a free loopback port, collects each request until its declared body is
 * complete, records it and passes it to a callback that supplies the raw reply bytes. All of it
 * runs in socket signals, so the owning thread must be turning its event loop for anything to be
 * answered. Partial uploads show up in the byte count before they appear in the list of requests.
 */
#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QTcpServer>
#include <QTcpSocket>
#include <functional>
#include <memory>

/// A tiny HTTP/1.1 responder on 127.0.0.1 for the transport cases the desk cannot show (a server
/// that never answers, a half-sent upload). Each request is answered by `respond`; an empty
/// answer keeps the connection open and silent.
class LocalServer : public QObject
{
public:
    struct Request
    {
        QByteArray method;
        QByteArray target;
        QMap<QByteArray, QByteArray> headers; // lower-case names
        QByteArray body;
    };
    using Responder = std::function<QByteArray(const Request &)>;

    explicit LocalServer(Responder respond)
        : _respond(std::move(respond))
    {
        // Port 0 lets the system choose a free one, which port() reads back.
        _server.listen(QHostAddress::LocalHost, 0);
        connect(&_server, &QTcpServer::pendingConnectionAvailable, this, [this] {
            // One signal may stand for several waiting connections, so the queue is drained.
            while (QTcpSocket *socket = _server.nextPendingConnection())
                serve(socket);
        });
    }

    quint16 port() const { return _server.serverPort(); }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }
    const QList<Request> &requests() const { return _requests; }
    /// Bytes of request bodies received so far, also of requests not complete yet.
    qint64 bodyBytesSeen() const { return _bodyBytesSeen; }

    // Builds a complete reply for a responder to return: a body of "{}" gets Content-Length 2. The
    // close header matches serve(), which hangs up after writing.
    static QByteArray answer(int status, const QByteArray &body,
                             const QByteArray &type = "application/json")
    {
        return "HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Type: " + type +
               "\r\nContent-Length: " + QByteArray::number(body.size()) +
               "\r\nConnection: close\r\n\r\n" + body;
    }

private:
    void serve(QTcpSocket *socket)
    {
        // Both values are shared with the lambda, so they last from one readyRead to the next for
        // this connection.
        auto buffer = std::make_shared<QByteArray>();
        auto seenBefore = std::make_shared<qint64>(0);
        connect(socket, &QTcpSocket::readyRead, socket, [=, this] {
            buffer->append(socket->readAll());
            // A request can arrive in pieces, so parsing starts again from the whole buffer each
            // time, and nothing happens until the blank line is there.
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            Request request;
            const QList<QByteArray> lines = buffer->left(end).split('\n');
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            request.method = first.value(0);
            request.target = first.value(1);
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const qsizetype colon = lines[i].indexOf(':');
                if (colon > 0)
                    request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                           lines[i].mid(colon + 1).trimmed());
            }
            // Without the header the length is 0, so the request counts as complete once its
            // headers end.
            const qint64 length = request.headers.value("content-length", "0").toLongLong();
            request.body = buffer->mid(end + 4);
            // Only the growth is added: a body seen first with 4 bytes and then with 10 adds 4 and
            // then 6.
            _bodyBytesSeen += request.body.size() - *seenBefore;
            *seenBefore = request.body.size();
            if (request.body.size() < length)
                return;
            // Recorded before the callback runs, so a responder already finds the current request
            // in requests().
            _requests << request;
            const QByteArray reply = _respond(request);
            buffer->clear();
            *seenBefore = 0;
            if (reply.isEmpty())
                return;
            socket->write(reply);
            socket->flush();
            // Closes only after the pending bytes are written; the disconnected signal then
            // deletes the socket.
            socket->disconnectFromHost();
        });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

    Responder _respond;
    QTcpServer _server;
    QList<Request> _requests;
    qint64 _bodyBytesSeen = 0;
};
