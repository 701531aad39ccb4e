#include "core/realtime/RealtimeSocket.h"

#include "core/AppLog.h"
#include "core/JsonRead.h"
#include "core/Tasks.h"
#include "core/realtime/PusherFrame.h"

#include <QRandomGenerator>
#include <QWebSocket>
#include <algorithm>
#include <cmath>

using json = nlohmann::ordered_json;
using namespace std::chrono;

namespace {

const QString tag = QStringLiteral("ws");

} // namespace

RealtimeSocket::RealtimeSocket(ConnectFunction connectFunction, AuthorizeFunction authorizeFunction,
                               RandomSource random, QObject *parent)
    : QObject(parent)
    , _connect(std::move(connectFunction))
    , _authorize(std::move(authorizeFunction))
    , _random(std::move(random))
{
    if (!_random)
        _random = [](qint64 bound) { return QRandomGenerator::global()->bounded(bound); };
    for (QTimer *timer : {&_reconnectTimer, &_activityTimer, &_pongTimer})
        timer->setSingleShot(true);
    // A coarse timer may fire up to 5 % early: sooner than the back-off promises the server.
    _reconnectTimer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&_reconnectTimer, &QTimer::timeout, this, &RealtimeSocket::connect);
    QObject::connect(&_activityTimer, &QTimer::timeout, this, &RealtimeSocket::sendActivityPing);
    QObject::connect(&_pongTimer, &QTimer::timeout, this, &RealtimeSocket::handleDrop);
}

RealtimeSocket::~RealtimeSocket()
{
    // Set before the teardown so that nothing can open or schedule a connection again. The status
    // is left alone here, so destruction itself emits no statusChanged.
    _disposed = true;
    tearDown();
}

void RealtimeSocket::connect()
{
    if (_disposed || _channel)
        return;
    _reconnectTimer.stop();
    setStatus(RealtimeStatus::connecting);
    AppLog::info(tag, QStringLiteral("подключение, попытка %1").arg(_attempt + 1));

    QUrl url;
    try {
        url = _connect();
        if (!url.isValid() || (url.scheme() != u"ws" && url.scheme() != u"wss"))
            throw std::runtime_error("недопустимый адрес " + url.toString().toStdString());
    } catch (...) {
        AppLog::warn(tag, QStringLiteral("не подключились: ") + describeCurrentException());
        scheduleReconnect();
        return;
    }

    auto *channel = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    _channel = channel;
    // An event is a few kilobytes; a server that sends far more is broken or hostile, and Qt would
    // otherwise gather any size in memory before handing it over.
    channel->setMaxAllowedIncomingMessageSize(longestMessage);
    channel->setMaxAllowedIncomingFrameSize(longestMessage);
    // Frames can arrive together with the handshake, so listen before opening.
    QObject::connect(channel, &QWebSocket::textMessageReceived, this, &RealtimeSocket::handleFrame);
    QObject::connect(channel, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
                     [this](QAbstractSocket::SocketError error) {
                         // Qt reports an HTTP error answer to the upgrade this way too.
                         handleLoss(error == QAbstractSocket::ConnectionRefusedError
                                        ? Loss::refused
                                        : Loss::dropped);
                     });
    QObject::connect(channel, &QWebSocket::disconnected, this,
                     [this, channel] { handleDisconnected(channel); });
    restartActivityTimer();
    channel->open(url);
}

void RealtimeSocket::disconnect()
{
    _reconnectTimer.stop();
    _attempt = 0;
    _refusals = 0;
    _serverWide = false;
    tearDown();
    setStatus(RealtimeStatus::offline);
}

void RealtimeSocket::dispose()
{
    if (_disposed)
        return;
    // Set before disconnect() so that an owner reacting to the offline status cannot reconnect;
    // _closed follows afterwards, which still lets that last status change out.
    _disposed = true;
    disconnect();
    // Nothing may reach the owner after this point.
    _closed = true;
}

void RealtimeSocket::subscribe(const QString &channel)
{
    if (_wantedChannels.contains(channel))
        return;
    _wantedChannels.append(channel);
    // Does nothing until the socket id is known; the greeting then subscribes what has gathered in
    // the list.
    subscribeOne(channel);
}

void RealtimeSocket::unsubscribe(const QString &channel)
{
    _wantedChannels.removeAll(channel);
    // Only a confirmed channel is unsubscribed here. One still waiting for its authorization is
    // dropped after that wait, and one already requested is given up when its confirmation
    // arrives.
    if (_confirmedChannels.remove(channel))
        sendUnsubscribe(channel);
}

void RealtimeSocket::sendUnsubscribe(const QString &channel)
{
    json data = json::object();
    data["channel"] = channel.toStdString();
    json frame = json::object();
    frame["event"] = "pusher:unsubscribe";
    frame["data"] = std::move(data);
    send(frame);
}

void RealtimeSocket::whisper(const QString &channel, const json &data)
{
    // A whisper on an unconfirmed channel is dropped and not queued for later.
    if (!_confirmedChannels.contains(channel))
        return;
    json frame = json::object();
    frame["event"] = "client-typing";
    frame["channel"] = channel.toStdString();
    frame["data"] = data;
    send(frame);
}

void RealtimeSocket::setStatus(RealtimeStatus status)
{
    if (_status == status)
        return;
    _status = status;
    if (!_closed)
        emit statusChanged(status);
}

void RealtimeSocket::handleFrame(const QString &text)
{
    // Any frame at all shows that the server is still there.
    restartActivityTimer();

    std::optional<PusherFrame> frame = PusherFrame::read(text);
    if (!frame)
        return;
    const QString *name = &frame->event;

    if (name->startsWith(QLatin1String("pusher"))) {
        if (*name == u"pusher:ping") {
            json pong = json::object();
            pong["event"] = "pusher:pong";
            pong["data"] = json::object();
            send(pong);
        } else if (*name == u"pusher:connection_established") {
            if (frame->data)
                handleConnectionEstablished(*frame->data);
        } else if (*name == u"pusher_internal:subscription_succeeded") {
            if (const auto &channel = frame->channel) {
                // Given up while its subscription was on the way: the server would otherwise go
                // on sending a channel nobody follows any more.
                if (_wantedChannels.contains(*channel)) {
                    _confirmedChannels.insert(*channel);
                    emit channelConfirmed(*channel);
                } else {
                    sendUnsubscribe(*channel);
                }
            }
        } else if (*name == u"pusher:error") {
            const auto &data = frame->data;
            if (!data)
                return;
            const auto code = data->find("code");
            const qint64 value =
                code != data->end() && code->is_number_integer() ? code->get<qint64>() : 0;
            if (value >= 4000 && value < 4100)
                disconnect();
        }
        return;
    }

    if (!frame->channel || !frame->data)
        return;
    if (!_closed)
        emit eventReceived(RealtimeEvent{pusherEventName(*name), std::move(*frame->data)});
}

void RealtimeSocket::handleConnectionEstablished(const json &data)
{
    const std::optional<QString> socketId = JsonRead::textAt(data, "socket_id");
    if (!socketId)
        return;
    _socketId = socketId;
    ++_connection;
    _attempt = 0;
    _refusals = 0;
    _activityTimeout = pusherActivityTimeout(data, defaultActivityTimeout);
    restartActivityTimer();
    setStatus(RealtimeStatus::connected);
    const QStringList wanted = _wantedChannels;
    for (const QString &channel : wanted)
        subscribeOne(channel);
}

void RealtimeSocket::handleDisconnected(QWebSocket *channel)
{
    const int code = channel->closeCode();
    if (code == QWebSocketProtocol::CloseCodeTooMuchData) {
        // Closed by this side, not the server's verdict.
        AppLog::warn(tag, QStringLiteral("сообщение сервера больше %1 байт отклонено, "
                                         "соединение закрыто")
                              .arg(longestMessage));
        handleLoss(Loss::dropped);
        return;
    }
    // Without a socket error the stream ended in a close frame from the server. A refused
    // connection reaches here before its error.
    switch (channel->error()) {
    case QAbstractSocket::UnknownSocketError:
        // The server refused us for good (bad key, over quota, app disabled …): the same
        // verdict as a pusher:error in that range.
        if (code >= 4000 && code < 4100)
            disconnect();
        else
            handleLoss(Loss::closedByServer);
        return;
    case QAbstractSocket::ConnectionRefusedError:
        handleLoss(Loss::refused);
        return;
    default:
        handleLoss(Loss::dropped);
    }
}

void RealtimeSocket::handleLoss(Loss loss)
{
    if (!_channel)
        return;
    const bool established = _socketId.has_value();
    AppLog::warn(tag, QStringLiteral("соединение оборвалось"));
    tearDown();
    if (loss == Loss::closedByServer)
        _serverWide = true;
    else if (loss == Loss::refused && ++_refusals >= refusalsForServerWide)
        _serverWide = true;
    else if (established)
        // A new outage: the server was there a moment ago.
        _serverWide = false;
    setStatus(RealtimeStatus::offline);
    scheduleReconnect();
}

void RealtimeSocket::tearDown()
{
    _activityTimer.stop();
    _pongTimer.stop();
    _activityTimeout = defaultActivityTimeout;
    _socketId.reset();
    _confirmedChannels.clear();
    if (QWebSocket *channel = _channel) {
        _channel = nullptr;
        // This may run inside one of the channel's own signals: let it finish its close
        // handshake and delete itself later.
        QObject::disconnect(channel, nullptr, this, nullptr);
        QObject::connect(channel, &QWebSocket::disconnected, channel, &QObject::deleteLater);
        if (channel->state() == QAbstractSocket::UnconnectedState) {
            channel->deleteLater();
        } else if (channel->error() != QAbstractSocket::UnknownSocketError) {
            // The connection is already gone (cut, refused): there is no one to say goodbye to.
            channel->abort();
            channel->deleteLater();
        } else {
            channel->close();
            // A peer that never finishes the close handshake must not keep it alive for good.
            QTimer::singleShot(seconds(30), channel, &QObject::deleteLater);
        }
    }
}

void RealtimeSocket::scheduleReconnect()
{
    if (_disposed)
        return;
    const milliseconds base = _backoff.base(_attempt);
    const milliseconds bound = _backoff.jitterBound(_attempt, _serverWide);
    const milliseconds delay = base + milliseconds(_random(bound.count()));
    ++_attempt;
    if (_serverWide)
        AppLog::info(tag, QStringLiteral("сервер закрыл соединение сам или не принимает его: "
                                         "новая попытка через %1 с")
                              .arg(double(delay.count()) / 1000.0, 0, 'f', 1));
    startTimer(_reconnectTimer, delay);
    emit reconnectScheduled(delay);
}

void RealtimeSocket::subscribeOne(const QString &channel)
{
    if (!_socketId)
        return;
    // The socket id and connection number are passed by value, as a snapshot to compare with after
    // the wait.
    startDetached(authorizeAndSubscribe(channel, *_socketId, _connection),
                  QStringLiteral("ws subscribe"));
}

QCoro::Task<> RealtimeSocket::authorizeAndSubscribe(QString channel, QString socketId,
                                                    quint64 connection)
{
    // The coroutine can outlive the socket, so after the wait no member may be read before this
    // pointer has been checked.
    const QPointer<RealtimeSocket> self(this);
    json extra;
    try {
        extra = co_await _authorize(socketId, channel);
    } catch (...) {
        // The owner's request has already been logged; the channel waits for the next connection.
        co_return;
    }
    // The answer is used only if the socket still exists, the connection is the one it was asked
    // for and the channel is still wanted. Otherwise a signature made for an old socket id would
    // be sent on a new connection.
    if (!self || _connection != connection || _socketId != socketId ||
        !_wantedChannels.contains(channel))
        co_return;

    json data = json::object();
    data["channel"] = channel.toStdString();
    if (extra.is_object()) {
        // Members are merged one by one, so a "channel" in the answer would replace the name set
        // above.
        for (auto it = extra.begin(); it != extra.end(); ++it)
            data[it.key()] = it.value();
    }
    json frame = json::object();
    frame["event"] = "pusher:subscribe";
    frame["data"] = std::move(data);
    send(frame);
}

void RealtimeSocket::send(const json &frame)
{
    // Frames are dropped, not queued, while the socket is not open; subscriptions are made again
    // after the next greeting.
    if (_channel && _channel->isValid())
        _channel->sendTextMessage(QString::fromStdString(frame.dump()));
}

void RealtimeSocket::restartActivityTimer()
{
    // A frame that arrives during a pong wait cancels it, whether or not it is the pong.
    _pongTimer.stop();
    if (_channel)
        startTimer(_activityTimer, _activityTimeout);
}

void RealtimeSocket::sendActivityPing()
{
    json frame = json::object();
    frame["event"] = "pusher:ping";
    frame["data"] = json::object();
    send(frame);
    // Started even if the ping could not be sent, since that too means the connection is not
    // working; if no frame comes in time, handleDrop() runs.
    startTimer(_pongTimer, pongTimeout);
}

void RealtimeSocket::startTimer(QTimer &timer, milliseconds delay)
{
    // The one place where the scale is applied: at 0.01 a delay of 120000 ms becomes 1200 ms.
    timer.start(milliseconds(std::llround(double(delay.count()) * _timeScale)));
}
