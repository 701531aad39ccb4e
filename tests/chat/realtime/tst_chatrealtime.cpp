/*
 * Drives the chat's realtime bridge against a local desk. A register signs in with its stored key,
 * the bridge opens its socket, and support's side is played through the desk's admin requests,
 * whose effects come back as pushed events. The tests then look at the store, the notices, the
 * session and the desk's own list of sockets. Events arrive through the event loop, so a test
 * waits until its channels are confirmed before it causes the push it wants to see. Time is
 * scaled, or moved by hand, to keep the waits short.
 */
#include "DeskFixture.h"
#include "app/SessionWiring.h"
#include "features/auth/data/AuthRepository.h"
#include "features/auth/domain/Session.h"
#include "features/auth/presentation/AuthController.h"
#include "features/chat/ChatRepository.h"
#include "features/chat/realtime/ChatRealtime.h"
#include "features/chat/realtime/ChatRealtimeSession.h"
#include "features/chat/realtime/DesktopNotice.h"
#include "features/chat/realtime/RealtimeEndpoint.h"
#include "features/chat/store/ChatDatabase.h"
#include "support/Await.h"
#include "support/ClientRig.h"
#include "support/LogWatch.h"
#include "support/StoreJobs.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QWindow>

using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

namespace {

using DeskJson::text;

/// A clock the test moves by hand.
struct ManualClock
{
    // Starts an hour after the clock's epoch, so a default-made time point lies well in the past.
    std::chrono::steady_clock::time_point now{std::chrono::hours(1)};
    // The returned function holds a pointer to this object and reads the time at each call. The
    // object must therefore stay in place and outlive the bridge that uses it; declare it before
    // the bridge.
    ChatRealtime::Clock function()
    {
        return [this] { return now; };
    }
};

/// A signed-in register against a fresh desk: the real services, the key on disk, the session
/// from GET /me.
struct SignedInTerminal
{
    // Registers a terminal at the desk, stores the token it was given and then fetches the
    // session. Both awaits finish inside the constructor, so a test can use the session at once.
    SignedInTerminal()
        : rig(desk.apiUrl(), 1.0)
    {
        const Json made = desk.admin("POST", "/admin/terminals", Json{{"name", "Касса 1"}});
        terminalId = text(made["terminal"]["id"]);
        token = text(made["token"]);
        // The token has to be in the configuration before me() is asked for, since the session
        // belongs to the terminal the token names.
        await(rig.config().writeTerminal(TerminalFile{"K-1", {}, {}, token}));
        session = await(rig.container.get<AuthRepository>().me());
    }

    /// The application's own hooks, without the desktop's notices.
    ChatRealtimeHooks hooks()
    {
        // These are the hooks that tie the bridge to the store and the auth controller of this
        // rig. A test that wants to see notices puts its own function in place of the empty one.
        ChatRealtimeHooks hooks = SessionWiring::realtimeHooks(rig.container);
        hooks.notify = nullptr;
        return hooks;
    }

    // The scale multiplies the bridge's waits: 0.25 turns four seconds into one, 15 turns them
    // into a minute.
    ChatRealtime::Options options(double timeScale = 1.0)
    {
        ChatRealtime::Options options;
        options.serverBase = QUrl(desk.baseUrl());
        options.timeScale = timeScale;
        return options;
    }

    /// The channels the desk has this socket subscribed to.
    QStringList deskChannels(const std::optional<QString> &socketId)
    {
        // Before a connection there is no socket id; an empty list lets a caller that polls simply
        // try again.
        if (!socketId)
            return {};
        for (const Json &socket : desk.admin("GET", "/admin/realtime/sockets")) {
            if (text(socket["socket_id"]) != *socketId)
                continue;
            QStringList channels;
            for (const Json &channel : socket["channels"])
                channels << text(channel);
            return channels;
        }
        // The desk does not know this socket, for example because it has just been dropped. The
        // caller sees the same empty list as for no socket at all.
        return {};
    }

    /// The channel names of every POST /broadcasting/auth so far.
    QStringList authorizedChannels()
    {
        // Repeated requests for one channel stay in the list as repeats, so its count tells how
        // often the channel was signed.
        QStringList channels;
        for (const Json &entry :
             desk.admin("GET", "/admin/requests?path=/api/v1/broadcasting/auth"))
            channels << text(entry["body"]["channel_name"]);
        return channels;
    }

    /// Support answers; yields the ticket the answer went to.
    QString answer(const QString &body)
    {
        // The desk chooses the ticket: a second answer joins the open one, and after that is
        // closed the next answer opens another. Tests rely on both.
        const Json made =
            desk.admin("POST", QStringLiteral("/admin/terminals/%1/messages").arg(terminalId),
                       Json{{"body", body.toStdString()}});
        return text(made["ticket"]["id"]);
    }

    // Must stay above the rig: members are built in this order, and the rig is built from the
    // desk's address. They are destroyed in reverse, so the desk also outlives the rig.
    DeskFixture desk;
    ClientRig rig;
    QString terminalId;
    QString token;
    Session session;
};

/// The stored message with this id, if any.
std::optional<LocalMessage> stored(ChatDatabase &database, const QString &id)
{
    // Blocks until the read is done. Inside a polling check it is asked anew at each attempt, so
    // it sees messages stored in the meantime.
    auto future = jobs(database).message(id);
    future.waitForFinished();
    return future.result();
}

// A connected status alone does not mean that events will arrive, so every named channel must also
// be confirmed. Further channels are allowed, and an empty list checks the status alone.
bool isConnected(ChatRealtime &bridge, const QStringList &channels)
{
    if (bridge.status() != RealtimeStatus::connected)
        return false;
    for (const QString &channel : channels) {
        if (!bridge.socket().confirmedChannels().contains(channel))
            return false;
    }
    return true;
}

} // namespace

/// The chat's realtime bridge against the local desk's push endpoint.
class ChatRealtimeTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { AppLog::init(); }
    void endpoint_data();
    void endpoint();
    void notice_data();
    void notice();

    void subscribesTerminalAndSettingsFromCreation();
    void pushedMessagesLandInStoreAndNotify();
    void badPayloadIsLoggedAndBridgeGoesOn();
    void settingsAndUnpairingRefreshSession();
    void supportTypingRisesAndFalls();
    void supportReplyEndsTypingAtOnce();
    void cashierTypingAtMostEveryThreeSeconds();
    void followingTicketSwitchesChannels();
    void droppedSocketResubscribesEverything();
    void refusalStopsUntilApplicationIsActive();
    void lateReconnectDelays_data();
    void lateReconnectDelays();
    void sessionHoldsOneBridgePerKey();
    void sessionRelaysTypingOfTheHeldBridge();
};

void ChatRealtimeTest::endpoint_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");
    // The scheme follows the base: http gives ws and https gives wss. The path comes from the
    // session, followed by /app/ and the key.
    QTest::newRow("http")
        << "http://127.0.0.1:8765"
        << "/ws"
        << "k1"
        << "ws://127.0.0.1:8765/ws/app/k1?protocol=7&client=kestrava-help&version=1";
    // The base names no port, and none is written into the result.
    QTest::newRow("https, default port")
        << "https://help.example.org"
        << "/ws"
        << "abc"
        << "wss://help.example.org/ws/app/abc?protocol=7&client=kestrava-help&version=1";
    // The base's own path, /api/v1, is replaced by the session's path, while its port 9443 is
    // kept.
    QTest::newRow("API base, other path")
        << "https://help.example.org:9443/api/v1"
        << "/realtime"
        << "key"
        << "wss://help.example.org:9443/realtime/app/key?protocol=7&client=kestrava-help&version=1";
}

void ChatRealtimeTest::endpoint()
{
    QFETCH(QString, base);
    QFETCH(QString, path);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    Session session;
    session.id = QStringLiteral("trm_1");
    session.realtimePath = path;
    session.realtimeKey = key;
    QCOMPARE(realtimeEndpoint(QUrl(base), session).toString(), expected);
}

void ChatRealtimeTest::notice_data()
{
    QTest::addColumn<QString>("payload");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("body");
    // Spaces and the line break around the body are trimmed before it is shown.
    QTest::newRow("support text") << R"({"message":{"author_kind":"support","author_name":"Анна",
        "body":"  Здравствуйте!\n"}})"
                                  << true << "Анна"
                                  << "Здравствуйте!";
    // A null body is no obstacle when there are attachments: a fixed text about a file stands in
    // for it.
    QTest::newRow("support file only")
        << R"({"message":{"author_kind":"support","author_name":"Анна","body":null,
        "attachments":[{"id":"a1","name":"чек.png","mime":"image/png","bytes":10,"kind":"image",
        "status":"ready"}]}})"
        << true << "Анна"
        << "Прислали файл";
    // Two fallbacks at once: a name that is not a string gives the support title, and a body of
    // spaces without files gives the general text about a new message.
    QTest::newRow("support, blank body, no files")
        << R"({"message":{"author_kind":"support","author_name":7,"body":"   ","attachments":[]}})"
        << true << "Поддержка Kestrava"
        << "Новое сообщение";
    // The author's name is present here and still not used, because a system message is not signed
    // by a person.
    QTest::newRow("ticket closed keeps the support title")
        << R"({"message":{"author_kind":"system","author_name":"Анна",
        "system_type":"ticket_closed","body":"Обращение закрыто"}})"
        << true << "Поддержка Kestrava"
        << "Обращение закрыто";
    // Of the two system types in this table only the closing of a ticket is shown; the opening is
    // passed over.
    QTest::newRow("other system message") << R"({"message":{"author_kind":"system",
        "system_type":"ticket_opened","body":"x"}})"
                                          << false << ""
                                          << "";
    QTest::newRow("own message") << R"({"message":{"author_kind":"terminal","body":"x"}})" << false
                                 << ""
                                 << "";
    // A string where an object is expected must lead to no notice, not to an exception.
    QTest::newRow("message not an object") << R"({"message":"x"})" << false << ""
                                           << "";
}

void ChatRealtimeTest::notice()
{
    QFETCH(QString, payload);
    QFETCH(bool, shown);
    QFETCH(QString, title);
    QFETCH(QString, body);
    // Each row names only the members the notice reads; the others a message must have are
    // added, so that the event decodes as the bridge decodes it.
    Json event = Json::parse(payload.toStdString());
    // The check is needed for the row whose message is a string: setting a member by key on a JSON
    // string throws.
    if (event["message"].is_object()) {
        event["message"]["id"] = "m-1";
        event["message"]["created_at"] = "2024-03-01T10:00:00Z";
    }
    const Pushed::Event decoded = Pushed::decode(QStringLiteral("MessageCreated"), event);
    // The pointer is null when decoding gave another kind of event, and that counts as no notice.
    const auto *created = std::get_if<Pushed::MessageCreated>(&decoded);
    const auto notice = created ? desktopNoticeFor(created->message) : std::nullopt;
    QCOMPARE(notice.has_value(), shown);
    // Title and body are compared only for a shown notice. The check above leaves the function on
    // failure, so the empty optional is never dereferenced here.
    if (shown)
        QCOMPARE(*notice, (DesktopNotice{title, body}));
}

void ChatRealtimeTest::subscribesTerminalAndSettingsFromCreation()
{
    SignedInTerminal signedIn;
    // Creating the bridge is enough to make it connect and subscribe; the test calls nothing else
    // on it before waiting.
    ChatRealtime bridge(signedIn.session, signedIn.hooks(), signedIn.options());
    const QString terminal = QStringLiteral("private-terminal.") + signedIn.terminalId;
    QTRY_VERIFY(isConnected(bridge, {terminal, QStringLiteral("settings")}));

    // The order in the desk's list does not matter, so it is sorted; "private-" comes before
    // "settings", as in the expected list.
    QStringList desk = signedIn.deskChannels(bridge.socket().socketId());
    desk.sort();
    QCOMPARE(desk, (QStringList{terminal, QStringLiteral("settings")}));
    // Only the private channel asked the server for a signature.
    QCOMPARE(signedIn.authorizedChannels(), QStringList{terminal});
}

void ChatRealtimeTest::pushedMessagesLandInStoreAndNotify()
{
    SignedInTerminal signedIn;
    ChatDatabase &database = signedIn.rig.container.get<ChatDatabase>();
    // Declared before the bridge because the hook writes into both vectors by reference; they must
    // still exist when the bridge is destroyed.
    std::vector<DesktopNotice> shown;
    // How many messages the store held at each notice: a reply is shown once it is stored.
    std::vector<size_t> storedAtNotice;
    ChatRealtimeHooks hooks = signedIn.hooks();
    // Replaces the empty hook. It takes body first and title second, the reverse of the order in
    // DesktopNotice.
    hooks.notify = [&](QString body, QString title) -> QCoro::Task<> {
        shown.push_back(DesktopNotice{title, body});
        // The read is waited for on the spot, so the count belongs to the moment of the notice and
        // not to some later one.
        storedAtNotice.push_back(jobs(database).messagesInFeedOrder().result().size());
        co_return;
    };
    ChatRealtime bridge(signedIn.session, hooks, signedIn.options());
    QTRY_VERIFY(isConnected(bridge, {ChatRealtime::terminalChannel(signedIn.terminalId)}));

    const Json made = signedIn.desk.admin(
        "POST", QStringLiteral("/admin/terminals/%1/messages").arg(signedIn.terminalId),
        Json{{"body", "Здравствуйте!"}, {"author_name", "Анна"}});
    const QString id = text(made["message"]["id"]);
    // The push is asynchronous, so the test waits for the message to exist before it looks into
    // it.
    QTRY_VERIFY(stored(database, id).has_value());
    QCOMPARE(stored(database, id)->body, std::optional<QString>(QStringLiteral("Здравствуйте!")));
    QTRY_COMPARE(shown.size(), size_t(1));
    QCOMPARE(shown.front(),
             (DesktopNotice{QStringLiteral("Анна"), QStringLiteral("Здравствуйте!")}));
    // One message was already stored when the notice came. A zero here would mean that the notice
    // ran ahead of the store.
    QCOMPARE(storedAtNotice.front(), size_t(1));

    // Closing the ticket brings its system message, with the support title.
    signedIn.desk.admin("POST",
                        QStringLiteral("/admin/tickets/%1/close").arg(text(made["ticket"]["id"])),
                        Json{{"resolution", "Готово"}});
    QTRY_COMPARE(shown.size(), size_t(2));
    QCOMPARE(shown.back().title, QStringLiteral("Поддержка Kestrava"));
    // Gives a surplus notice time to arrive; without the wait the count could be checked too early
    // to catch it.
    QTest::qWait(100);
    QCOMPARE(shown.size(), size_t(2));
}

void ChatRealtimeTest::badPayloadIsLoggedAndBridgeGoesOn()
{
    SignedInTerminal signedIn;
    ChatRealtime bridge(signedIn.session, signedIn.hooks(), signedIn.options());
    QTRY_VERIFY(isConnected(bridge, {ChatRealtime::terminalChannel(signedIn.terminalId)}));
    LogWatch log;

    // A message without its required members cannot be stored.
    RealtimeEvent broken;
    // The event is emitted straight from the bridge's own socket, past the desk, since it has to
    // be malformed: the id is a number and the other members are missing.
    broken.event = QStringLiteral("MessageCreated");
    broken.data = Json{{"message", Json{{"id", 42}}}, {"ticket", nullptr}};
    emit bridge.socket().eventReceived(broken);
    QTRY_VERIFY2(log.contains(QStringLiteral("ERROR [uncaught] событие MessageCreated")),
                 qPrintable(log.dump()));

    // A proper message afterwards shows that the failed handler took down neither the subscription
    // nor the connection.
    const Json made = signedIn.desk.admin(
        "POST", QStringLiteral("/admin/terminals/%1/messages").arg(signedIn.terminalId),
        Json{{"body", "Ещё здесь?"}});
    QTRY_VERIFY(stored(signedIn.rig.container.get<ChatDatabase>(), text(made["message"]["id"])));
    QCOMPARE(bridge.status(), RealtimeStatus::connected);
}

void ChatRealtimeTest::settingsAndUnpairingRefreshSession()
{
    SignedInTerminal signedIn;
    AuthController &auth = signedIn.rig.container.get<AuthController>();
    // The controller must be signed in before the bridge has it refresh anything; std::get further
    // down throws for any other state.
    auth.start();
    QTRY_COMPARE(auth.variant(), AuthController::Variant::SignedIn);
    ChatRealtime bridge(signedIn.session, signedIn.hooks(), signedIn.options());
    QTRY_VERIFY(isConnected(
        bridge, {ChatRealtime::terminalChannel(signedIn.terminalId), QStringLiteral("settings")}));

    const QString notice = QStringLiteral("Сегодня поддержка до 18:00");
    // Nothing in the test asks the controller to read the session again, so the new notice can
    // only get there through the settings channel and the bridge's hook.
    signedIn.desk.admin("PATCH", "/admin/settings",
                        Json{{"offhours_notice", notice.toStdString()}});
    QTRY_COMPARE(std::get<SignedIn>(*auth.state()).session->offhoursNotice, notice);

    // Revoking the key: the re-read session is refused and the register goes back to pairing.
    signedIn.desk.admin("POST",
                        QStringLiteral("/admin/terminals/%1/revoke").arg(signedIn.terminalId));
    QTRY_COMPARE(auth.variant(), AuthController::Variant::Unpaired);
    QVERIFY(auth.keyRejected());
}

void ChatRealtimeTest::supportTypingRisesAndFalls()
{
    SignedInTerminal signedIn;
    // Four seconds become one.
    const double scale = 0.25;
    ChatRealtime bridge(signedIn.session, signedIn.hooks(), signedIn.options(scale));
    const QString ticket = signedIn.answer(QStringLiteral("Здравствуйте"));
    bridge.follow(ticket);
    QTRY_VERIFY(isConnected(bridge, {ChatRealtime::ticketChannelOf(ticket)}));

    QElapsedTimer clock;
    clock.start();
    std::vector<qint64> notices;
    std::vector<std::pair<qint64, bool>> changes;
    // Raw notices and the bridge's changes are stamped by the same clock, so each fall can be
    // measured against the notice that came before it.
    connect(&bridge.socket(), &RealtimeSocket::eventReceived, this,
            [&](const RealtimeEvent &event) {
                if (event.event == u"client-typing")
                    notices.push_back(clock.elapsed());
            });
    connect(&bridge, &ChatRealtime::supportTypingChanged, this,
            [&](bool typing) { changes.emplace_back(clock.elapsed(), typing); });

    const QString typingPath =
        QStringLiteral("/admin/terminals/%1/typing").arg(signedIn.terminalId);
    signedIn.desk.admin("POST", typingPath, Json{{"name", "Анна"}});
    QTRY_VERIFY(bridge.supportTyping());
    QTest::qWait(750); // three seconds
    // Sent about 750 ms after the first, inside its one second. It has to extend the typing state
    // rather than raise it a second time.
    signedIn.desk.admin("POST", typingPath, Json{{"name", "Анна"}});
    QTRY_COMPARE(notices.size(), size_t(2));
    QTRY_VERIFY(!bridge.supportTyping());

    // 4000 ms at a scale of 0.25 make 1000 ms.
    const qint64 timeout = qint64(4000 * scale);
    QCOMPARE(changes.front().second, true);
    QCOMPARE(changes.back().second, false);
    // Each fall comes a full four seconds after the last notice before it; with the second notice
    // inside the first one's four seconds there is exactly one fall.
    for (const auto &[at, typing] : changes) {
        if (typing)
            continue;
        // Finds the latest notice not later than the fall. With notices at 20 and 780 a fall at
        // 1785 is measured from 780: 1005 ms, which passes the limit of 995.
        qint64 last = -1;
        for (const qint64 notice : notices) {
            if (notice <= at)
                last = notice;
        }
        // The 5 ms of slack allow for the stamps not being taken at the very moment the bridge
        // starts and ends its wait.
        QVERIFY2(at - last >= timeout - 5, qPrintable(QString::number(at - last)));
    }
    // On a slow machine the second notice may come after the first has run out, and then two rises
    // and two falls are right. Exactly one of each is demanded only if the gap stayed below 800
    // ms.
    if (notices[1] - notices[0] < timeout * 8 / 10)
        QCOMPARE(changes.size(), size_t(2));
}

void ChatRealtimeTest::supportReplyEndsTypingAtOnce()
{
    SignedInTerminal signedIn;
    // Four seconds become a minute: only the reply can end the notice within the test's wait.
    ChatRealtime bridge(signedIn.session, signedIn.hooks(), signedIn.options(15.0));
    const QString ticket = signedIn.answer(QStringLiteral("Здравствуйте"));
    bridge.follow(ticket);
    QTRY_VERIFY(isConnected(bridge, {ChatRealtime::ticketChannelOf(ticket)}));

    signedIn.desk.admin("POST",
                        QStringLiteral("/admin/terminals/%1/typing").arg(signedIn.terminalId),
                        Json{{"name", "Анна"}});
    QTRY_VERIFY(bridge.supportTyping());
    const QString reply = signedIn.answer(QStringLiteral("Перезагрузите принтер"));
    // Makes sure the reply went to the followed ticket, since a reply elsewhere would prove
    // nothing about this one's typing state.
    QCOMPARE(reply, ticket);
    QTRY_VERIFY(!bridge.supportTyping());
}

void ChatRealtimeTest::cashierTypingAtMostEveryThreeSeconds()
{
    SignedInTerminal signedIn;
    ManualClock clock;
    ChatRealtime::Options options = signedIn.options();
    options.clock = clock.function();
    ChatRealtime bridge(signedIn.session, signedIn.hooks(), options);
    const QString ticket = signedIn.answer(QStringLiteral("Чем помочь?"));
    const QString channel = ChatRealtime::ticketChannelOf(ticket);

    // Support's side: another connection on the ticket's channel.
    ApiClient &api = signedIn.rig.api();
    // Uses the same address and session as the bridge but is a connection of its own, so it hears
    // what the bridge whispers on the shared channel.
    RealtimeSocket agent(
        [&] { return realtimeEndpoint(QUrl(signedIn.desk.baseUrl()), signedIn.session); },
        [&api](QString socketId, QString name) -> QCoro::Task<Json> {
            // The private channel needs a signature for this very socket id, so the request names
            // both the socket and the channel.
            Json body;
            body["socket_id"] = socketId.toStdString();
            body["channel_name"] = name.toStdString();
            co_return (co_await api.post(QStringLiteral("/broadcasting/auth"), body)).body;
        });
    std::vector<Json> heard;
    connect(&agent, &RealtimeSocket::eventReceived, this, [&](const RealtimeEvent &event) {
        if (event.event == u"client-typing")
            heard.push_back(event.data);
    });
    // The channel is named before there is a connection; the socket keeps it as wanted and
    // subscribes once connected.
    agent.subscribe(channel);
    agent.connect();

    // Without a followed ticket nothing goes out, and the attempt does not count.
    bridge.whisperTyping();
    // The clock has not moved since that attempt. Had it counted, the calls in the loop would be
    // held back and only one notice would be heard in the end.
    bridge.follow(ticket);
    QTRY_VERIFY(isConnected(bridge, {channel}));
    // The agent must be subscribed before the first whisper, because a whisper is not kept for
    // those who join later.
    QTRY_VERIFY(agent.confirmedChannels().contains(channel));

    // Ten calls from 0 to 900 ms: the first goes out and the other nine fall within its three
    // seconds. The clock ends at 1 s.
    for (int i = 0; i < 10; ++i) {
        bridge.whisperTyping();
        clock.now += 100ms;
    }
    clock.now += 2s; // 2.999999 s after the first notice
    clock.now -= 1us;
    bridge.whisperTyping();
    // Back to exactly 3 s after the first notice. The limit is inclusive, so this call goes out
    // while the one a microsecond earlier did not.
    clock.now += 1us;
    bridge.whisperTyping();
    QTRY_COMPARE(heard.size(), size_t(2));
    // Leaves time for a third notice that should not exist, as the count of two alone could be
    // reached on the way to three.
    QTest::qWait(200);
    QCOMPARE(heard.size(), size_t(2));
    // The payload is the register's name and nothing else, as given when the terminal was created.
    QCOMPARE(QString::fromStdString(heard.front().dump()), QStringLiteral(R"({"name":"Касса 1"})"));
    // Ends the agent while the vector its handler writes to is still there; being declared later,
    // that vector is destroyed first.
    agent.dispose();
}

void ChatRealtimeTest::followingTicketSwitchesChannels()
{
    SignedInTerminal signedIn;
    ChatRealtime bridge(signedIn.session, signedIn.hooks(), signedIn.options());
    const QString terminal = ChatRealtime::terminalChannel(signedIn.terminalId);
    const QString first = signedIn.answer(QStringLiteral("Первое"));
    // The first ticket must be closed, or the next answer would join it and there would be no
    // second channel to switch to.
    signedIn.desk.admin("POST", QStringLiteral("/admin/tickets/%1/close").arg(first),
                        Json{{"resolution", "Готово"}});
    const QString second = signedIn.answer(QStringLiteral("Второе"));
    QVERIFY(first != second);
    const QString firstChannel = ChatRealtime::ticketChannelOf(first);
    const QString secondChannel = ChatRealtime::ticketChannelOf(second);
    auto sorted = [](QStringList channels) {
        channels.sort();
        return channels;
    };
    // The socket id and the desk's list are read anew at each call, which is what the polling
    // checks need.
    auto desk = [&] { return sorted(signedIn.deskChannels(bridge.socket().socketId())); };

    // Following the same ticket twice must change nothing; the single signature request counted
    // below shows that the second call had no effect.
    bridge.follow(first);
    bridge.follow(first);
    QTRY_COMPARE(desk(), sorted({firstChannel, terminal, QStringLiteral("settings")}));
    QCOMPARE(signedIn.authorizedChannels().count(firstChannel), 1);

    // Moving to another ticket drops the first channel as well as adding the second, so there is
    // at most one ticket channel at a time.
    bridge.watchTicket(second);
    QTRY_COMPARE(desk(), sorted({secondChannel, terminal, QStringLiteral("settings")}));
    QCOMPARE(bridge.ticketChannel(), std::optional<QString>(secondChannel));

    bridge.watchTicket(std::nullopt);
    QTRY_COMPARE(desk(), sorted({terminal, QStringLiteral("settings")}));
    QCOMPARE(bridge.ticketChannel(), std::nullopt);
    // Compared without sorting: the wanted channels keep the order in which they were asked for.
    QCOMPARE(bridge.socket().wantedChannels(), (QStringList{terminal, QStringLiteral("settings")}));
}

void ChatRealtimeTest::droppedSocketResubscribesEverything()
{
    SignedInTerminal signedIn;
    // At this scale a reconnect delay of one second takes 10 ms.
    ChatRealtime bridge(signedIn.session, signedIn.hooks(), signedIn.options(0.01));
    const QString ticket = signedIn.answer(QStringLiteral("Здравствуйте"));
    bridge.follow(ticket);
    const QStringList wanted{ChatRealtime::terminalChannel(signedIn.terminalId),
                             QStringLiteral("settings"), ChatRealtime::ticketChannelOf(ticket)};
    QTRY_VERIFY(isConnected(bridge, wanted));
    const QString before = *bridge.socket().socketId();

    // Created once the connection stands, so its first entry is the change caused by the drop. The
    // test reads that entry and not the current status, because the offline state may be over
    // before a poll sees it.
    QSignalSpy statuses(&bridge, &ChatRealtime::statusChanged);
    signedIn.desk.admin("POST", "/admin/realtime/drop", Json{{"socket_id", before.toStdString()}});
    QTRY_VERIFY(!statuses.isEmpty() &&
                statuses.first().first().value<RealtimeStatus>() == RealtimeStatus::offline);
    QTRY_VERIFY(isConnected(bridge, wanted));
    // A different id shows that this is a new connection and not the old one still standing.
    QVERIFY(*bridge.socket().socketId() != before);
    QStringList desk = signedIn.deskChannels(bridge.socket().socketId());
    // The exact size rules out doubled subscriptions; the loop after it then proves that none is
    // missing.
    QCOMPARE(desk.size(), 3);
    for (const QString &channel : wanted)
        QVERIFY(desk.contains(channel));

    // Events of the new connection still reach the bridge.
    signedIn.desk.admin("POST",
                        QStringLiteral("/admin/terminals/%1/typing").arg(signedIn.terminalId),
                        Json{{"name", "Анна"}});
    QTRY_VERIFY(bridge.supportTyping());
}

void ChatRealtimeTest::refusalStopsUntilApplicationIsActive()
{
    SignedInTerminal signedIn;
    ChatRealtime bridge(signedIn.session, signedIn.hooks(), signedIn.options(0.01));
    // Records every planned attempt from here on; the refusal must add none.
    QSignalSpy scheduled(&bridge.socket(), &RealtimeSocket::reconnectScheduled);
    QTRY_VERIFY(isConnected(bridge, {QStringLiteral("settings")}));

    // The application is in front; the refusal comes while it is.
    QWindow window;
    window.show();
    window.requestActivate();
    // Being in front when the refusal comes must not be enough to reconnect. The bridge has to
    // wait for the next change to active.
    QTRY_COMPARE(QGuiApplication::applicationState(), Qt::ApplicationActive);

    const Json refusal{{"code", 4001}, {"message", "Приложение отключено"}};
    // The desk sends the refusal to its sockets. Unlike a plain drop, it must end the connection
    // without a new attempt.
    signedIn.desk.admin("POST", "/admin/realtime/error", refusal);
    QTRY_COMPARE(bridge.status(), RealtimeStatus::offline);
    // Far longer than any reconnect delay at this time scale.
    QTest::qWait(700);
    QCOMPARE(bridge.status(), RealtimeStatus::offline);
    QCOMPARE(scheduled.size(), 0);
    QVERIFY(signedIn.desk.admin("GET", "/admin/realtime/sockets").empty());

    // The cashier switches to the register's program and back.
    signedIn.desk.admin("DELETE", "/admin/requests");
    // The offscreen platform keeps the application active when its window hides, so the
    // lifecycle changes are announced the way the platform would announce them.
    auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    emit application->applicationStateChanged(Qt::ApplicationInactive);
    // Leaving the front must not reconnect by itself, hence the pause and the check before the
    // return.
    QTest::qWait(100);
    QCOMPARE(bridge.status(), RealtimeStatus::offline);
    emit application->applicationStateChanged(Qt::ApplicationActive);
    QTRY_VERIFY(isConnected(bridge, {QStringLiteral("settings")}));
    // It caught up as well: the store asked for new messages.
    QTRY_VERIFY(!signedIn.desk.admin("GET", "/admin/requests?path=/api/v1/messages").empty());
}

void ChatRealtimeTest::lateReconnectDelays_data()
{
    // Chooses which end of the random range the jitter is taken from; between them the two rows
    // cover both limits of each delay.
    QTest::addColumn<bool>("most");
    QTest::newRow("least jitter") << false;
    QTest::newRow("most jitter") << true;
}

void ChatRealtimeTest::lateReconnectDelays()
{
    QFETCH(bool, most);
    // A port where nothing listens: every attempt is refused at once.
    QTcpServer probe;
    // Listening without a port number takes a free one from the system, whose number is still
    // known after the probe is closed.
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();

    Session session;
    session.id = QStringLiteral("trm_1");
    session.realtimeKey = QStringLiteral("key");
    ChatRealtime::Options options;
    options.serverBase = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port));
    // At this scale 60 seconds last 12 ms, so ten attempts fit easily into the wait. The delays
    // reported by the signal are unscaled, which lets the checks below use real milliseconds.
    options.timeScale = 0.0002;
    // The source yields values from 0 up to but not including the bound, so these are its smallest
    // and largest answers.
    options.random = [most](qint64 bound) { return most ? bound - 1 : 0; };
    ChatRealtime bridge(session, {}, options);
    QSignalSpy scheduled(&bridge.socket(), &RealtimeSocket::reconnectScheduled);
    QTRY_VERIFY_WITH_TIMEOUT(scheduled.size() >= 10, 10000);
    bridge.dispose();

    const qint64 cap = 60'000;
    for (int i = 0; i < scheduled.size(); ++i) {
        const qint64 delay = scheduled.at(i).first().value<std::chrono::milliseconds>().count();
        // The delay doubles from 1000 ms: 2000, 4000 and so on to 32000 for i = 5. At i = 6 it
        // would be 64000 and is capped at 60000; limiting the shift keeps later rounds from
        // overflowing.
        const qint64 base = std::min<qint64>(qint64(1000) << std::min(i, 6), cap);
        // The jitter adds less than a quarter: the first delay is at most 1249 ms, and a capped
        // one at most 74999, just under the bound.
        QVERIFY(delay >= base && delay < 75'000);
        // Refused twice is still the register's own blink; from the third the server is down.
        if (i < RealtimeSocket::refusalsForServerWide - 1)
            QCOMPARE(delay, most ? base + base / 4 - 1 : base);
        // From the seventh delay on the cap holds, whatever the jitter adds.
        if (i >= 6)
            QVERIFY(delay >= 60'000);
    }
}

void ChatRealtimeTest::sessionHoldsOneBridgePerKey()
{
    SignedInTerminal signedIn;
    // Creating the session holder makes no bridge yet; that happens in open().
    ChatRealtimeSession held(signedIn.hooks(), signedIn.options());
    QSignalSpy statuses(&held, &ChatRealtimeSession::statusChanged);
    auto sockets = [&] { return signedIn.desk.admin("GET", "/admin/realtime/sockets").size(); };
    // The screen chose its ticket before any bridge was there.
    const QString ticket = signedIn.answer(QStringLiteral("Здравствуйте"));
    // The choice is remembered and handed to the bridge that open() creates later.
    held.follow(ticket);

    held.open(signedIn.session);
    // Becomes null when the bridge is deleted, which lets the test see later that the old one is
    // really gone.
    QPointer<ChatRealtime> first = held.bridge();
    QVERIFY(first);
    Session refreshed = signedIn.session;
    // Only the name differs, while key and address stay. The holder must keep the same bridge, or
    // every settings change would cost a reconnect.
    refreshed.terminalName = QStringLiteral("Касса у окна");
    held.open(refreshed);
    QCOMPARE(held.bridge(), first.data());
    QTRY_COMPARE(held.status(), RealtimeStatus::connected);
    QTRY_VERIFY(isConnected(*first, {ChatRealtime::ticketChannelOf(ticket)}));
    QCOMPARE(sockets(), size_t(1));
    QCOMPARE(statuses.last().first().value<RealtimeStatus>(), RealtimeStatus::connected);

    // Another key or address is another connection; the old one closes for good.
    Session rekeyed = signedIn.session;
    rekeyed.realtimePath = QStringLiteral("/other");
    held.open(rekeyed);
    QVERIFY(held.bridge() && held.bridge() != first.data());
    // The old bridge need not be gone when open() returns, so its deletion is waited for.
    QTRY_VERIFY(!first);
    // The followed ticket belongs to the holder and passes to the new bridge without a second
    // follow().
    QCOMPARE(held.bridge()->ticketChannel(),
             std::optional<QString>(ChatRealtime::ticketChannelOf(ticket)));

    // Back to the first key: a new bridge again, and closing lets it go with its connection.
    held.open(signedIn.session);
    QTRY_COMPARE(held.status(), RealtimeStatus::connected);
    QPointer<ChatRealtime> bridge = held.bridge();
    held.close();
    // The holder lets go at once and reports offline before close() returns; the object and its
    // connection at the desk may take a little longer, so these are polled.
    QCOMPARE(held.bridge(), nullptr);
    QCOMPARE(held.status(), RealtimeStatus::offline);
    QCOMPARE(statuses.last().first().value<RealtimeStatus>(), RealtimeStatus::offline);
    QTRY_VERIFY(!bridge);
    QTRY_COMPARE(sockets(), size_t(0));

    // A later demand makes a new connection.
    held.open(signedIn.session);
    // Closing is not final: the same holder opens again with the same session.
    QTRY_COMPARE(held.status(), RealtimeStatus::connected);
}

void ChatRealtimeTest::sessionRelaysTypingOfTheHeldBridge()
{
    SignedInTerminal signedIn;
    // Four seconds become a minute: only the session's own doing ends the notice in time.
    ChatRealtimeSession held(signedIn.hooks(), signedIn.options(15.0));
    // Listens on the holder and not on the bridge, so it also counts changes the holder makes
    // itself when the bridge goes.
    QSignalSpy typing(&held, &ChatRealtimeSession::supportTypingChanged);
    const QString ticket = signedIn.answer(QStringLiteral("Здравствуйте"));
    held.follow(ticket);
    held.open(signedIn.session);
    QTRY_VERIFY(isConnected(*held.bridge(), {ChatRealtime::ticketChannelOf(ticket)}));

    signedIn.desk.admin("POST",
                        QStringLiteral("/admin/terminals/%1/typing").arg(signedIn.terminalId),
                        Json{{"name", "Анна"}});
    QTRY_VERIFY(held.supportTyping());
    QCOMPARE(typing.size(), 1);
    // The bridge goes while support types: the notice ends with it.
    held.close();
    // Checked without waiting: close() must clear the typing state before it returns, as no bridge
    // is left to do it later.
    QVERIFY(!held.supportTyping());
    // Exactly one rise and one fall; the fall is announced too, so a listener is not left showing
    // that support types.
    QCOMPARE(typing.size(), 2);
    QCOMPARE(typing.last().first().toBool(), false);
}

// A GUI application is needed here: the refusal test shows a window and works with the
// application's state.
QTEST_MAIN(ChatRealtimeTest)
#include "tst_chatrealtime.moc"
