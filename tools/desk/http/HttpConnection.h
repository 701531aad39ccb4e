#pragma once

#include "http/HttpHandler.h"

#include <QFile>
#include <QObject>
#include <QPointer>
#include <memory>

class QTcpSocket;

/// One client connection of the HTTP front: reads requests one after the other (keep-alive),
/// collects or streams their bodies, writes the answers and streams file downloads.
class HttpConnection : public QObject
{
    Q_OBJECT
public:
    HttpConnection(QTcpSocket *socket, HttpHandler &handler, QObject *parent = nullptr);

    static constexpr qsizetype maxHeadBytes = 64 * 1024;
    static constexpr qint64 maxCollectedBody = 48 * 1024 * 1024;

private:
    enum class State
    {
        Head,
        Body,
        Waiting,
        Writing,
        Closing
    };

    void onReadyRead();
    void process();
    bool parseHead(const QByteArray &head, HttpRequest &request) const;
    void beginBody(HttpRequest head);
    void takeBody();
    void dispatch();
    void respond(HttpResponse response);
    void writeFilePiece();
    /// Bytes written but not yet handed to the network, plain and (over TLS) encrypted.
    qint64 queuedBytes() const;
    void finishResponse();
    void failAndClose(int status, const QString &code, const QString &message);
    void onDisconnected();

    QTcpSocket *_socket;
    HttpHandler &_handler;
    State _state = State::Head;
    bool _first = true;
    bool _closeAfter = false;
    QByteArray _buffer;
    HttpRequest _request;
    std::shared_ptr<BodySink> _sink;
    bool _sinkOpen = false;
    qint64 _remaining = 0;
    std::unique_ptr<QFile> _file;
};
