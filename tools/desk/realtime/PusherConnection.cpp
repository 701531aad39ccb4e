/*
 * Serves one realtime client: text frames arrive in onText(), which answers them, changes the set
 * of subscribed channels or passes a client event to the hub for relaying. The hub asks
 * isSubscribed() before it delivers an event, so that set decides what the client receives. Two
 * timers watch for dead peers: silence leads to a ping, and a ping without any sign of life leads
 * to a close. The object is a child of the hub, owns its socket and deletes itself once the socket
 * disconnects.
 */
#include "realtime/PusherConnection.h"

#include "realtime/RealtimeHub.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QWebSocket>

namespace {

// Counted from the ping. With an activity timeout of 120 s, a silent client is pinged after 120 s
// and closed after 150 s.
constexpr int pongTimeoutMs = 30000;
constexpr qsizetype maxClientEventBytes = 10 * 1024;

// Gives two numbers from 1 to 999999999 joined by a dot, such as "52.7301", since bounded()
// excludes its upper limit. Private-channel signatures cover this id.
QString newSocketId()
{
    auto *random = QRandomGenerator::system();
    return QStringLiteral("%1.%2")
        .arg(random->bounded(1, 1000000000))
        .arg(random->bounded(1, 1000000000));
}

bool validChannelName(const QString &name)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_\\-=@,.;]{1,164}$"));
    return pattern.match(name).hasMatch();
}

// This prefix decides both whether a subscription needs a signature and whether client events are
// allowed.
bool isPrivate(const QString &channel)
{
    return channel.startsWith(QStringLiteral("private-"));
}

/// `data` arrives as an object or as JSON text; both mean the same.
nlohmann::ordered_json dataOf(const nlohmann::ordered_json &frame)
{
    const auto it = frame.find("data");
    if (it == frame.end())
        return nlohmann::ordered_json::object();
    if (it->is_string()) {
        // Parsing without exceptions: malformed text becomes null, which the is_object() checks of
        // the callers turn away.
        auto parsed = nlohmann::ordered_json::parse(it->get<std::string>(), nullptr, false);
        return parsed.is_discarded() ? nlohmann::ordered_json() : parsed;
    }
    return *it;
}

} // namespace

// Members are initialised in the order of their declaration, so _connectedAt must stay declared
// before _lastActivity, which copies it.
PusherConnection::PusherConnection(QWebSocket *socket, RealtimeHub &hub)
    : QObject(&hub)
    , _socket(socket)
    , _hub(hub)
    , _socketId(newSocketId())
    , _connectedAt(QDateTime::currentDateTimeUtc())
    , _lastActivity(_connectedAt)
{
    _socket->setParent(this);
    connect(_socket, &QWebSocket::textMessageReceived, this, &PusherConnection::onText);
    connect(_socket, &QWebSocket::binaryMessageReceived, this, [this] {
        touch();
        sendError(std::nullopt, QStringLiteral("Binary frames are not supported"));
    });
    connect(_socket, &QWebSocket::pong, this, [this] { touch(); });
    // Deletion waits for the event loop because the signal comes from the socket, a child that
    // would otherwise be destroyed while still emitting.
    connect(_socket, &QWebSocket::disconnected, this, &QObject::deleteLater);
    _activity.setSingleShot(true);
    _activity.setInterval(hub.activityTimeoutSeconds() * 1000);
    connect(&_activity, &QTimer::timeout, this, &PusherConnection::ping);
    _pongWait.setSingleShot(true);
    _pongWait.setInterval(pongTimeoutMs);
    connect(&_pongWait, &QTimer::timeout, this,
            [this] { close(4201, QStringLiteral("Pong reply not received")); });
    _activity.start();
}

// A frame for a socket that is closing or closed is dropped silently, so the hub can broadcast
// without checking states.
void PusherConnection::send(const Json &frame)
{
    if (_socket->state() == QAbstractSocket::ConnectedState)
        _socket->sendTextMessage(QString::fromStdString(frame.dump()));
}

void PusherConnection::sendError(std::optional<int> code, const QString &message)
{
    Json data;
    data["message"] = message.toStdString();
    if (code)
        data["code"] = *code;
    Json frame;
    frame["event"] = "pusher:error";
    frame["data"] = data;
    send(frame);
}

// Also called by the hub on request; the wait for a reply starts in either case, and touch() ends
// it.
void PusherConnection::ping()
{
    Json frame;
    frame["event"] = "pusher:ping";
    frame["data"] = "{}";
    send(frame);
    _pongWait.start();
}

void PusherConnection::close(int code, const QString &reason)
{
    _socket->close(QWebSocketProtocol::CloseCode(code), reason);
}

// Unlike close(), this sends no close frame and discards unsent data, so the client sees a lost
// connection instead of a code.
void PusherConnection::drop()
{
    _socket->abort();
}

// Called for whatever the client sends, so any frame, not just a pong, ends the wait for a reply
// and restarts the silence timer.
void PusherConnection::touch()
{
    _lastActivity = QDateTime::currentDateTimeUtc();
    _pongWait.stop();
    _activity.start();
}

PusherConnection::Json PusherConnection::view() const
{
    Json view;
    view["socket_id"] = _socketId.toStdString();
    Json channels = Json::array();
    // A QSet has no stable order; sorting keeps the list the same from one call to the next.
    QStringList sorted(_channels.begin(), _channels.end());
    sorted.sort();
    for (const QString &channel : sorted)
        channels.push_back(channel.toStdString());
    view["channels"] = channels;
    view["connected_at"] = _connectedAt.toString(Qt::ISODate).toStdString();
    view["last_activity_at"] = _lastActivity.toString(Qt::ISODate).toStdString();
    view["pongs"] = _pongs;
    return view;
}

void PusherConnection::onText(const QString &text)
{
    touch();
    const Json frame = Json::parse(text.toStdString(), nullptr, false);
    // The order of the tests matters: reading a missing key of a const object is undefined, so
    // contains() has to come before the lookup.
    if (frame.is_discarded() || !frame.is_object() || !frame.contains("event") ||
        !frame["event"].is_string()) {
        sendError(std::nullopt, QStringLiteral("Invalid frame: a JSON object with an event"));
        return;
    }
    const std::string event = frame["event"].get<std::string>();
    if (event == "pusher:ping") {
        Json pong;
        pong["event"] = "pusher:pong";
        pong["data"] = "{}";
        send(pong);
    } else if (event == "pusher:pong") {
        // Counts only protocol-level pong events; WebSocket pong frames go to touch() alone.
        ++_pongs;
    } else if (event == "pusher:subscribe") {
        onSubscribe(dataOf(frame));
    } else if (event == "pusher:unsubscribe") {
        onUnsubscribe(dataOf(frame));
    } else if (event.rfind("client-", 0) == 0) {
        // rfind() limited to position 0 is a prefix test.
        onClientEvent(frame);
    } else {
        sendError(std::nullopt,
                  QStringLiteral("Unsupported event %1").arg(QString::fromStdString(event)));
    }
}

void PusherConnection::onSubscribe(const Json &data)
{
    if (!data.is_object() || !data.contains("channel") || !data["channel"].is_string()) {
        sendError(std::nullopt, QStringLiteral("Subscribe needs data.channel"));
        return;
    }
    const QString channel = QString::fromStdString(data["channel"].get<std::string>());
    if (!validChannelName(channel)) {
        sendError(std::nullopt, QStringLiteral("Invalid channel name %1").arg(channel));
        return;
    }
    // Without this refusal a presence channel would pass as a public one, since only the private
    // prefix leads to a signature check.
    if (channel.startsWith(QStringLiteral("presence-"))) {
        sendError(std::nullopt, QStringLiteral("Presence channels are not offered here"));
        return;
    }
    if (isPrivate(channel)) {
        const QString auth = data.contains("auth") && data["auth"].is_string()
                                 ? QString::fromStdString(data["auth"].get<std::string>())
                                 : QString();
        // A missing auth is an empty string and fails too, as the expected value contains at least
        // a colon.
        if (!_hub.authorised(_socketId, channel, auth)) {
            sendError(std::nullopt, QStringLiteral("Invalid signature: Expected HMAC SHA256 hex "
                                                   "digest of %1:%2")
                                        .arg(_socketId, channel));
            return;
        }
    }
    // Reached only after every check, so a private channel in the set has had its signature
    // verified. Subscribing again just repeats the confirmation.
    _channels.insert(channel);
    Json frame;
    frame["event"] = "pusher_internal:subscription_succeeded";
    frame["channel"] = channel.toStdString();
    frame["data"] = "{}";
    send(frame);
}

// Unsubscribing has no reply; a malformed request or an unknown channel is ignored.
void PusherConnection::onUnsubscribe(const Json &data)
{
    if (data.is_object() && data.contains("channel") && data["channel"].is_string())
        _channels.remove(QString::fromStdString(data["channel"].get<std::string>()));
}

void PusherConnection::onClientEvent(const Json &frame)
{
    const QString channel = frame.contains("channel") && frame["channel"].is_string()
                                ? QString::fromStdString(frame["channel"].get<std::string>())
                                : QString();
    // Membership is enough here, because onSubscribe() has already verified the signature.
    if (!isPrivate(channel) || !_channels.contains(channel)) {
        sendError(std::nullopt, QStringLiteral("Client event rejected - only supported on "
                                               "subscribed private channels"));
        return;
    }
    const Json data = frame.contains("data") ? frame["data"] : Json::object();
    // The limit applies to the data serialised again in compact form, 10240 bytes, not to the
    // frame as received.
    if (qsizetype(data.dump().size()) > maxClientEventBytes) {
        sendError(std::nullopt, QStringLiteral("Client event rejected - too large"));
        return;
    }
    // Passing its own id keeps the event from coming back to the sender.
    _hub.publish(channel, QString::fromStdString(frame["event"].get<std::string>()), data,
                 _socketId);
}
