/*
 * Drives one client socket through a cycle of states: read a head, take the body, wait for the
 * handler's answer, write it, then start on the next head. Incoming bytes gather in _buffer, and
 * process consumes them only in the Head and Body states, so requests sent ahead wait there until
 * the current answer is finished. The first head is handled apart, because it may hand the socket
 * over to a WebSocket. Failures and closing answers end in Closing, after which nothing more is
 * read.
 */
#include "http/HttpConnection.h"

#include "core/ApiError.h"

#include <QSslSocket>
#include <QTcpSocket>
#include <QUrl>

namespace {

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 202:
        return "Accepted";
    case 204:
        return "No Content";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 409:
        return "Conflict";
    case 410:
        return "Gone";
    case 411:
        return "Length Required";
    case 413:
        return "Payload Too Large";
    case 422:
        return "Unprocessable Entity";
    case 426:
        return "Upgrade Required";
    case 429:
        return "Too Many Requests";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    case 504:
        return "Gateway Timeout";
    default:
        return "Status";
    }
}

// Files are read in pieces of this size, with about four of them queued at a time.
constexpr qint64 filePiece = 64 * 1024;

} // namespace

HttpConnection::HttpConnection(QTcpSocket *socket, HttpHandler &handler, QObject *parent)
    : QObject(parent)
    , _socket(socket)
    , _handler(handler)
{
    _socket->setParent(this);
    connect(_socket, &QTcpSocket::readyRead, this, &HttpConnection::onReadyRead);
    connect(_socket, &QTcpSocket::disconnected, this, &HttpConnection::onDisconnected);
    const auto more = [this] {
        // These signals also fire for ordinary answers, so the check lets only a running file
        // download continue.
        if (_state == State::Writing && _file)
            writeFilePiece();
    };
    connect(_socket, &QTcpSocket::bytesWritten, this, more);
    // Over TLS, bytesWritten only says the bytes were encrypted; what is still queued for the
    // network drains with encryptedBytesWritten.
    if (auto *secure = qobject_cast<QSslSocket *>(_socket))
        connect(secure, &QSslSocket::encryptedBytesWritten, this, more);
    // Bytes that arrived before the signals were connected may bring no further readyRead. The
    // call is queued so that it runs after construction.
    if (_socket->bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, &HttpConnection::onReadyRead, Qt::QueuedConnection);
}

void HttpConnection::onReadyRead()
{
    if (_first && _state == State::Head) {
        // The first head is only peeked at: a WebSocket upgrade must find it unread.
        const QByteArray peeked = _socket->peek(maxHeadBytes + 4);
        // The peek allows four bytes beyond the limit, so a head of exactly maxHeadBytes is still
        // found together with its blank line.
        const qsizetype end = peeked.indexOf("\r\n\r\n");
        if (end < 0) {
            if (peeked.size() > maxHeadBytes)
                failAndClose(431, "headers_too_large", "Слишком большие заголовки запроса");
            return;
        }
        HttpRequest head;
        if (!parseHead(peeked.left(end), head)) {
            failAndClose(400, "bad_request", "Некорректный HTTP-запрос");
            return;
        }
        head.peer = _socket->peerAddress();
        if (_handler.isUpgrade(head)) {
            // From here the socket belongs to the handler, so the signals are cut and the pointer
            // cleared first. It is still a child of this object, though, and takeUpgrade has to
            // give it another parent before the deferred delete runs.
            disconnect(_socket, nullptr, this, nullptr);
            QTcpSocket *socket = std::exchange(_socket, nullptr);
            _state = State::Closing;
            deleteLater();
            _handler.takeUpgrade(socket);
            return;
        }
        // Now the peeked head and its four-byte terminator are really consumed, and the body
        // follows in the stream.
        _socket->read(end + 4);
        _first = false;
        beginBody(std::move(head));
    }
    // Also reached when beginBody has just refused the request and closed.
    if (_state == State::Closing)
        return;
    _buffer += _socket->readAll();
    process();
}

void HttpConnection::process()
{
    // Waiting and Writing leave the loop with later bytes still in _buffer; finishResponse calls
    // process again to pick them up.
    while (_state == State::Head || _state == State::Body) {
        if (_state == State::Head) {
            const qsizetype end = _buffer.indexOf("\r\n\r\n");
            if (end < 0) {
                if (_buffer.size() > maxHeadBytes)
                    failAndClose(431, "headers_too_large", "Слишком большие заголовки запроса");
                return;
            }
            HttpRequest head;
            const bool parsed = parseHead(_buffer.left(end), head);
            _buffer.remove(0, end + 4);
            if (!parsed) {
                failAndClose(400, "bad_request", "Некорректный HTTP-запрос");
                return;
            }
            head.peer = _socket->peerAddress();
            beginBody(std::move(head));
            continue;
        }
        // A request without a body must still reach takeBody with an empty buffer, since that is
        // where it is dispatched.
        if (_buffer.isEmpty() && _remaining > 0)
            return;
        takeBody();
    }
}

bool HttpConnection::parseHead(const QByteArray &head, HttpRequest &request) const
{
    // Splitting at "\n" leaves a "\r" at the line ends, which the trimming below removes.
    const QList<QByteArray> lines = head.split('\n');
    if (lines.isEmpty())
        return false;
    const QList<QByteArray> parts = lines.first().trimmed().split(' ');
    if (parts.size() != 3 || !parts[2].startsWith("HTTP/1."))
        return false;
    request.method = parts[0];
    request.target = parts[1];
    // Only targets that begin with a slash are served, so "*" and full URLs are refused.
    if (!request.target.startsWith('/'))
        return false;
    const QUrl url(QString::fromLatin1(request.target), QUrl::StrictMode);
    if (!url.isValid())
        return false;
    request.path = url.path(QUrl::FullyDecoded);
    request.query = QUrlQuery(url.query(QUrl::FullyEncoded));
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        if (line.isEmpty())
            continue;
        const qsizetype colon = line.indexOf(':');
        // Refuses lines without a colon and those with an empty name.
        if (colon <= 0)
            return false;
        // Names are stored in lower case, which is why lookups here use lower-case names.
        request.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
    }
    // HTTP/1.0 closes by default, so an explicit header is set for beginBody to find.
    if (parts[2] == "HTTP/1.0" && request.header("connection").toLower() != "keep-alive")
        request.headers.insert("connection", "close");
    return true;
}

void HttpConnection::beginBody(HttpRequest head)
{
    _request = std::move(head);
    _closeAfter = _request.header("connection").toLower().contains("close");
    // Bodies are measured by Content-Length alone; chunked ones are not decoded, so they are
    // refused.
    if (_request.header("transfer-encoding").toLower().contains("chunked")) {
        failAndClose(411, "length_required", "Нужен заголовок Content-Length");
        return;
    }
    qint64 length = 0;
    if (_request.hasHeader("content-length")) {
        bool ok = false;
        length = _request.header("content-length").toLongLong(&ok);
        if (!ok || length < 0) {
            failAndClose(400, "bad_request", "Некорректный Content-Length");
            return;
        }
    }
    // The handler is asked before the size check because the limit covers only bodies collected in
    // memory; a streamed one may be larger.
    _sink = _handler.bodySink(_request);
    _sinkOpen = static_cast<bool>(_sink);
    if (!_sink && length > maxCollectedBody) {
        failAndClose(413, "payload_too_large", "Слишком большое тело запроса");
        return;
    }
    _remaining = length;
    _state = State::Body;
}

void HttpConnection::takeBody()
{
    // Never takes more than this body. With 10 bytes remaining and 25 buffered, 10 are taken and
    // 15 stay as the start of the next request.
    const qint64 take = std::min<qint64>(_remaining, _buffer.size());
    if (take > 0) {
        if (_sink) {
            // Once the sink refuses a piece it gets no more, but the bytes are still counted off
            // below so that the next head is found in the right place.
            if (_sinkOpen)
                _sinkOpen = _sink->write(_buffer.constData(), take);
        } else {
            _request.body.append(_buffer.constData(), take);
        }
        _buffer.remove(0, take);
        _remaining -= take;
    }
    if (_remaining == 0) {
        if (_sink && _sinkOpen)
            _sink->finish();
        // Set before dispatch, because the handler may answer at once and the callback accepts
        // answers only in Waiting.
        _state = State::Waiting;
        dispatch();
    }
}

void HttpConnection::dispatch()
{
    // The answer may come after the client has left. The guarded pointer turns null when this
    // object is deleted, and the state check covers the time before that.
    QPointer<HttpConnection> self(this);
    _handler.handle(std::move(_request), _sink, [self](HttpResponse response) {
        if (self && self->_state == State::Waiting)
            self->respond(std::move(response));
    });
}

void HttpConnection::respond(HttpResponse response)
{
    // Dropping ends the connection without sending any answer.
    if (response.drop) {
        _state = State::Closing;
        _socket->abort();
        return;
    }
    qint64 length = response.body.size();
    if (!response.filePath.isEmpty()) {
        _file = std::make_unique<QFile>(response.filePath);
        if (!_file->open(QIODevice::ReadOnly)) {
            _file.reset();
            // The whole response is replaced, so the headers meant for the file do not go out with
            // the error.
            response = ApiError(404, "file_missing", "Файл не найден в хранилище").toResponse();
            length = response.body.size();
        } else {
            length = _file->size();
        }
    }
    QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' +
                     reasonPhrase(response.status) + "\r\n";
    for (const auto &[name, value] : std::as_const(response.headers))
        out += name + ": " + value + "\r\n";
    // An announced length overrides the real one, so the header may differ from what is sent.
    out +=
        "Content-Length: " + QByteArray::number(response.announcedLength.value_or(length)) + "\r\n";
    out += _closeAfter ? "Connection: close\r\n" : "Connection: keep-alive\r\n";
    out += "\r\n";
    const bool cut = response.cut != HttpResponse::Cut::none;
    if (_request.method != "HEAD" && !_file)
        out += cut ? response.body.left(response.cutAfter) : response.body;
    _socket->write(out);
    _sink.reset();
    if (cut) {
        // The rest never comes: the client sees the connection end early, or fall silent.
        _file.reset();
        _state = State::Closing;
        // With Cut::close the connection ends after the partial body; otherwise the socket stays
        // open but silent, as Closing ignores further input.
        if (response.cut == HttpResponse::Cut::close)
            _socket->disconnectFromHost();
        return;
    }
    if (_file) {
        _state = State::Writing;
        writeFilePiece();
        return;
    }
    finishResponse();
}

void HttpConnection::writeFilePiece()
{
    // Stops at 256 KiB queued, so a large file is never loaded whole for a slow client. The
    // socket's written signals call this again as the queue drains.
    while (_file && queuedBytes() < 4 * filePiece) {
        const QByteArray piece = _file->read(filePiece);
        if (piece.isEmpty()) {
            // Cleared before finishing, so that late written signals find no file to continue.
            _file.reset();
            finishResponse();
            return;
        }
        _socket->write(piece);
    }
}

qint64 HttpConnection::queuedBytes() const
{
    qint64 queued = _socket->bytesToWrite();
    // Over TLS, bytesToWrite leaves out data already encrypted but not yet sent, so both queues
    // are added.
    if (const auto *secure = qobject_cast<const QSslSocket *>(_socket))
        queued += secure->encryptedBytesToWrite();
    return queued;
}

void HttpConnection::finishResponse()
{
    if (_closeAfter) {
        _state = State::Closing;
        // Qt sends what is still queued before it closes, so the answer is not cut off.
        _socket->disconnectFromHost();
        return;
    }
    // The state and request are reset before process runs, since the next request may already be
    // waiting in _buffer.
    _state = State::Head;
    _request = {};
    process();
}

void HttpConnection::failAndClose(int status, const QString &code, const QString &message)
{
    // After a refused request the start of the next one can't be relied on, so the connection is
    // not reused.
    _closeAfter = true;
    _state = State::Waiting;
    respond(ApiError(status, code, message).toResponse());
}

void HttpConnection::onDisconnected()
{
    // A sink is aborted only if its body was incomplete and it was still accepting data; one that
    // refused a piece gets neither finish nor abort.
    if (_state == State::Body && _sink && _sinkOpen)
        _sink->abort();
    _sink.reset();
    _state = State::Closing;
    deleteLater();
}
