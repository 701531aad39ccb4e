#include "features/chat/realtime/ChatRealtime.h"

#include "core/AppConfig.h"
#include "core/AppLog.h"
#include "core/Overloaded.h"
#include "core/Tasks.h"
#include "features/chat/realtime/DesktopNotice.h"
#include "features/chat/realtime/RealtimeEndpoint.h"

#include <QGuiApplication>
#include <QRandomGenerator>
#include <algorithm>
#include <limits>

namespace {

using Json = nlohmann::ordered_json;

RealtimeSocket::RandomSource ordinaryRandom(RealtimeSocket::RandomSource given)
{
    if (given)
        return given;
    // Jitter only spreads reconnects over time; it needs no cryptographic strength.
    return [generator = QRandomGenerator(QRandomGenerator::global()->generate())](
               qint64 bound) mutable { return qint64(generator.bounded(quint64(bound))); };
}

bool writtenBySupport(const ServerMessage &message)
{
    return message.row.authorKind.present() && message.row.authorKind.value() == u"support";
}

QUrl serverBaseOf(const QUrl &given)
{
    return given.isEmpty() ? QUrl(AppConfig::serverUrl()) : given;
}

} // namespace

ChatRealtime::ChatRealtime(Session session, ChatRealtimeHooks hooks, Options options,
                           QObject *parent)
    : QObject(parent)
    , _session(std::move(session))
    , _hooks(std::move(hooks))
    , _options(std::move(options))
    , _socket([endpoint = realtimeEndpoint(serverBaseOf(_options.serverBase),
                                           _session)] { return endpoint; },
              [this](QString socketId, QString channel) {
                  return authorize(std::move(socketId), std::move(channel));
              },
              ordinaryRandom(_options.random))
{
    if (!_options.clock)
        _options.clock = [] { return std::chrono::steady_clock::now(); };
    _socket.setTimeScale(_options.timeScale);

    _typingTimer.setSingleShot(true);
    _typingTimer.setTimerType(Qt::PreciseTimer);
    _typingTimer.setInterval(std::max<qint64>(
        1, qint64(double(std::chrono::milliseconds(typingTimeout).count()) * _options.timeScale)));
    QObject::connect(&_typingTimer, &QTimer::timeout, this, [this] { setTyping(false); });

    _random = ordinaryRandom(_options.random);
    _catchUpTimer.setSingleShot(true);
    // Qt turns a coarse timer of 20 s or more into one that fires on a whole second of the
    // machine's clock, up to half a second early: the pause is kept as drawn, so that registers
    // sharing a clock (terminals of one server, the fleet benchmark) do not sync in bursts.
    _catchUpTimer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&_catchUpTimer, &QTimer::timeout, this, [this] {
        if (!_disposed)
            startDetached(syncAndFlush(), QStringLiteral("догоняем сервер"));
    });

    QObject::connect(&_socket, &RealtimeSocket::statusChanged, this, &ChatRealtime::statusChanged);
    QObject::connect(&_socket, &RealtimeSocket::statusChanged, this,
                     &ChatRealtime::onStatusChanged);
    QObject::connect(&_socket, &RealtimeSocket::channelConfirmed, this,
                     &ChatRealtime::onChannelConfirmed);
    _eventConnection =
        QObject::connect(&_socket, &RealtimeSocket::eventReceived, this, &ChatRealtime::onEvent);

    _socket.subscribe(terminalChannel(_session.id));
    _socket.subscribe(settingsChannel);

    if (auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        _lifecycleConnection =
            QObject::connect(application, &QGuiApplication::applicationStateChanged, this,
                             &ChatRealtime::onApplicationStateChanged);
    }
    _socket.connect();
}

ChatRealtime::~ChatRealtime()
{
    dispose();
}

QString ChatRealtime::terminalChannel(const QString &terminalId)
{
    return QStringLiteral("private-terminal.") + terminalId;
}

QString ChatRealtime::ticketChannelOf(const QString &ticketId)
{
    return QStringLiteral("private-ticket.") + ticketId;
}

void ChatRealtime::watchTicket(const std::optional<QString> &ticketId)
{
    if (_disposed)
        return;
    std::optional<QString> wanted;
    if (ticketId && !ticketId->isEmpty())
        wanted = ticketChannelOf(*ticketId);
    // Following the same ticket again keeps the subscription as it is, instead of dropping and
    // remaking it.
    if (wanted == _ticketChannel)
        return;
    if (_ticketChannel)
        _socket.unsubscribe(*_ticketChannel);
    _ticketChannel = wanted;
    if (_ticketChannel)
        _socket.subscribe(*_ticketChannel);
}

void ChatRealtime::follow(const QString &ticketId)
{
    watchTicket(ticketId.isEmpty() ? std::nullopt : std::optional<QString>(ticketId));
}

void ChatRealtime::whisperTyping()
{
    if (_disposed || !_ticketChannel)
        return;
    const auto now = _options.clock();
    // With a notice sent at 0 s, one at 2 s is dropped and one at 3 s goes out. Changing the
    // ticket doesn't reset the limit.
    if (_lastWhisper && now - *_lastWhisper < whisperInterval)
        return;
    _lastWhisper = now;
    Json data = Json::object();
    data["name"] = _session.terminalName.toStdString();
    _socket.whisper(*_ticketChannel, data);
}

// Starts the sync at once, without the random pause that follows a reconnection.
void ChatRealtime::catchUp()
{
    if (_disposed)
        return;
    _socket.connect();
    startDetached(syncAndFlush(), QStringLiteral("догоняем сервер"));
}

void ChatRealtime::dispose()
{
    if (_disposed)
        return;
    // Set before the socket is shut down, so onStatusChanged ignores a status change raised on the
    // way. It also makes a second call, such as the destructor's, do nothing.
    _disposed = true;
    QObject::disconnect(_lifecycleConnection);
    _typingTimer.stop();
    _catchUpTimer.stop();
    QObject::disconnect(_eventConnection);
    _socket.dispose();
}

QCoro::Task<Json> ChatRealtime::authorize(QString socketId, QString channel)
{
    if (!channel.startsWith(QStringLiteral("private-")) &&
        !channel.startsWith(QStringLiteral("presence-")))
        co_return Json::object();
    if (!_hooks.authorize)
        throw std::runtime_error("подпись каналов недоступна");
    co_return co_await _hooks.authorize(std::move(socketId), std::move(channel));
}

void ChatRealtime::onEvent(const RealtimeEvent &event)
{
    const QString what = QStringLiteral("событие ") + event.event;
    Pushed::Event typed = Pushed::decode(event.event, event.data);
    std::visit(
        Overloaded{
            [this](Pushed::SupportTyping) {
                setTyping(true);
                _typingTimer.start();
            },
            [this, &what](Pushed::SettingsChanged) { startDetached(refreshSession(), what); },
            [this, &what](Pushed::TerminalUnpaired) { startDetached(refreshSession(), what); },
            [this, &what](Pushed::MessageCreated &created) {
                // The reply is what support was typing: the notice ends as it arrives,
                // not seconds later under it.
                if (writtenBySupport(created.message)) {
                    _typingTimer.stop();
                    setTyping(false);
                }
                startDetached(storeAndNotify(std::move(created)), what);
            },
            [](Pushed::Ignored &) {},
            // The rest is the store's, a malformed event too: applying it raises its error
            // where every failed event is reported.
            [this, &what](auto &other) { startDetached(applyToStore(std::move(other)), what); },
        },
        typed);
}

QCoro::Task<> ChatRealtime::refreshSession()
{
    // A copy: the bridge may be gone before the refresh ends.
    const ChatRealtimeHooks::Step refresh = _hooks.refreshSession;
    if (refresh)
        co_await refresh();
}

QCoro::Task<> ChatRealtime::applyToStore(Pushed::Event event)
{
    const ChatRealtimeHooks::ApplyEvent apply = _hooks.applyEvent;
    if (apply)
        co_await apply(std::move(event));
}

QCoro::Task<> ChatRealtime::storeAndNotify(Pushed::MessageCreated created)
{
    const QPointer<ChatRealtime> self(this);
    // Read before the message moves on to the store, which then needs no copy of it.
    const std::optional<DesktopNotice> notice =
        _hooks.notify ? desktopNoticeFor(created.message) : std::nullopt;
    co_await applyToStore(std::move(created));
    if (!self || _disposed || !notice)
        co_return;
    const ChatRealtimeHooks::Notify notify = _hooks.notify;
    co_await notify(notice->body, notice->title);
}

QCoro::Task<> ChatRealtime::syncAndFlush()
{
    try {
        const ChatRealtimeHooks::Step catchUp = _hooks.catchUp;
        if (catchUp)
            co_await catchUp();
    } catch (...) {
        // The request pipeline has logged the failure; the next catch-up is the retry.
    }
}

QCoro::Task<> ChatRealtime::flushOutbox()
{
    try {
        const ChatRealtimeHooks::Step flush = _hooks.flushQueue;
        if (flush)
            co_await flush();
    } catch (...) {
        // Logged by the request pipeline; the catch-up after the pause tries again.
    }
}

void ChatRealtime::onApplicationStateChanged(Qt::ApplicationState state)
{
    if (state == Qt::ApplicationActive)
        catchUp();
}

void ChatRealtime::onStatusChanged(RealtimeStatus status)
{
    if (!_disposed && status == RealtimeStatus::offline)
        _missedEvents = true;
}

void ChatRealtime::onChannelConfirmed(const QString &channel)
{
    if (_disposed || channel != terminalChannel(_session.id))
        return;
    // Only from this moment are the terminal's events pushed, so only a sync that starts now is
    // sure to see everything the channel did not bring: a message written while the connection
    // was down, or while this first subscription was on its way (the chat's own start may have
    // read the server just before it).
    if (!std::exchange(_everConfirmed, true)) {
        _missedEvents = false;
        startDetached(syncAndFlush(), QStringLiteral("догоняем сервер"));
        return;
    }
    if (!std::exchange(_missedEvents, false) || _catchUpTimer.isActive())
        return;
    // After a reconnection the pause is drawn at random, so that a server restart does not
    // bring every register's sync in one second.
    const qint64 spread =
        std::max<qint64>(0, _socket.serverWideLoss() ? _options.serverWideCatchUpSpread.count()
                                                     : _options.catchUpSpread.count());
    const qint64 pause = qint64(double(_random(spread + 1)) * _options.timeScale);
    AppLog::info(QStringLiteral("ws"),
                 QStringLiteral("снова на связи, догоняем сервер через %1 мс").arg(pause));
    _catchUpTimer.start(int(std::min<qint64>(pause, std::numeric_limits<int>::max())));
    // Only registers with something waiting send now, so the fleet's API sees few of these.
    startDetached(flushOutbox(), QStringLiteral("очередь после переподключения"));
}

void ChatRealtime::setTyping(bool typing)
{
    // Repeated notices while the flag is already up emit no further signal.
    if (_disposed || _typing == typing)
        return;
    _typing = typing;
    emit supportTypingChanged(typing);
}
