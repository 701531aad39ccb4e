/*
 * Runs one terminal's realtime bridge and turns what happens to it into report lines. The
 * constructor builds the session, hooks and options, then connects the bridge's signals to the
 * report. The bridge calls catchUp through a hook; it fetches the messages after _cursor, reports
 * each one and moves the cursor on. Pushed messages are reported straight from the socket's event
 * signal.
 */
#include "FleetRegister.h"

#include "core/ApiClient.h"
#include "core/JsonRead.h"
#include "features/chat/api/ChatApi.h"

#include <QDateTime>
#include <QUrlQuery>

using Json = nlohmann::ordered_json;

namespace {

qint64 now()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// Takes its arguments by value so that the coroutine's frame keeps them, along with the ChatApi,
// while the request is pending. The hook's lambda only calls it, so nothing here depends on that
// lambda's captures. A client already gone surfaces as an exception at the caller's co_await.
QCoro::Task<Json> authorizeThrough(QPointer<ApiClient> api, QString socketId, QString channel)
{
    if (!api)
        throw std::runtime_error("no API client");
    ChatApi chat(*api);
    co_return co_await chat.authorizeChannel(socketId, channel);
}

} // namespace

FleetRegister::FleetRegister(int index, ApiClient &api, const Setup &setup, Report report,
                             QObject *parent)
    : QObject(parent)
    , _index(index)
    , _api(&api)
    , _report(std::move(report))
{
    Session session;
    session.id = terminalOf(index);
    session.terminalName = session.id;
    session.realtimeKey = setup.appKey;
    session.realtimePath = QString();

    ChatRealtimeHooks hooks;
    hooks.authorize = [api = _api](QString socketId, QString channel) {
        return authorizeThrough(api, std::move(socketId), std::move(channel));
    };
    hooks.catchUp = [this] { return catchUp(); };
    hooks.refreshSession = [this]() -> QCoro::Task<> {
        line("settings", now());
        co_return;
    };

    ChatRealtimeOptions options;
    options.serverBase = QUrl(
        QStringLiteral("http://%1:%2").arg(setup.pushServer.host()).arg(setup.pushServer.port()));
    options.timeScale = setup.timeScale;
    if (setup.today) {
        options.catchUpSpread = std::chrono::seconds(10);
        options.serverWideCatchUpSpread = std::chrono::seconds(10);
    }
    _bridge = std::make_unique<ChatRealtime>(session, std::move(hooks), options);
    // The socket belongs to the bridge, so this part of today's rules can be set only after the
    // bridge is built.
    if (setup.today)
        _bridge->socket().setServerWideSpread(std::chrono::milliseconds(0));
    // The cluster run pushes numbered messages; what arrives is noted as a catch-up's is.
    QObject::connect(
        &_bridge->socket(), &RealtimeSocket::eventReceived, this,
        [this](const RealtimeEvent &event) {
            if (event.event != u"FleetMessage")
                return;
            // A push leaves _cursor alone, so a later sync may report the same number again;
            // FleetRun keeps sets, where a repeat changes nothing.
            const auto seq = event.data.find("seq");
            if (seq != event.data.end() && seq->is_number_integer())
                _report(
                    QStringLiteral("got %1 %2 push").arg(_index).arg(seq->get<int>()).toLatin1());
        });
    QObject::connect(&_bridge->socket(), &RealtimeSocket::reconnectScheduled, this,
                     [this](std::chrono::milliseconds delay) { line("sched", delay.count()); });
    QObject::connect(_bridge.get(), &ChatRealtime::statusChanged, this,
                     [this](RealtimeStatus status) {
                         if (status == RealtimeStatus::connected)
                             line("up", now());
                         else if (status == RealtimeStatus::offline)
                             line("down", now());
                     });
}

FleetRegister::~FleetRegister()
{
    // The hooks capture `this`, so the bridge is disposed while the register's other members still
    // exist.
    _bridge->dispose();
}

QCoro::Task<> FleetRegister::catchUp()
{
    // The register may be destroyed while the request is pending, so `self` is checked before any
    // member is touched again.
    const QPointer<FleetRegister> self(this);
    if (!_api)
        co_return;
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("terminal"), terminalOf(_index));
    query.addQueryItem(QStringLiteral("after"), QString::number(_cursor));
    const ApiResponse response = co_await _api->get(QStringLiteral("/messages/changes"), query);
    if (!self)
        co_return;
    for (const Json &seq : JsonRead::member(response.body, "messages")) {
        if (seq.is_number_integer())
            _report(QStringLiteral("got %1 %2 sync").arg(_index).arg(seq.get<int>()).toLatin1());
    }
    const auto cursor = response.body.find("cursor");
    // The cursor only moves forward: with 9 reached, a late answer carrying 5 leaves it at 9.
    if (cursor != response.body.end() && cursor->is_number_integer())
        _cursor = std::max(_cursor, cursor->get<int>());
    // Reported after the "got" lines, so a reader that sees "caught" has already seen the messages
    // of that sync.
    line("caught", now());
}

void FleetRegister::line(const char *what, qint64 value)
{
    _report(QByteArray(what) + ' ' + QByteArray::number(_index) + ' ' + QByteArray::number(value));
}
