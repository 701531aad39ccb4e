/*
 * Drives the client's sign-in flow against a desk server over HTTP and checks the screen state,
 * the stored files, the log and the requests the server received. A typical test creates the desk,
 * points a ClientRig at it, prepares a key or a fault, and only then starts the controller,
 * because the first requests follow from the start. Waiting goes through the QTRY macros and
 * `await`, which keep the event loop turning so that polling goes on. A local responder or a
 * closed port replaces the desk where a test needs answers the desk does not give.
 */
#include "DeskFixture.h"
#include "features/auth/data/AuthRepository.h"
#include "features/auth/presentation/AuthController.h"
#include "features/update/ClientUpdateController.h"
#include "features/update/VersionGate.h"
#include "support/Await.h"
#include "support/ClientRig.h"
#include "support/LocalServer.h"
#include "support/LogWatch.h"

#include <QFile>
#include <QTest>

using Json = nlohmann::ordered_json;
using Status = AuthController::Status;
using Variant = AuthController::Variant;

namespace {

// Polling every 100 ms instead of 4 s; time-outs shrink alike.
constexpr double scale = 0.025;

// Anything but a string, a missing field included, becomes an empty QString, so a comparison fails
// instead of a conversion throwing.
QString text(const Json &value)
{
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

// Reads through the client's own config. `await` turns the event loop meanwhile, so a running poll
// may move on during the call.
std::optional<PairingFile> pairingOnDisk(ClientRig &rig)
{
    return await(rig.config().readPairing());
}

// A missing file and a file without a key give the same empty result. Tests that care about the
// difference check whether the file exists.
std::optional<QString> keyOnDisk(ClientRig &rig)
{
    const auto file = await(rig.config().read(true));
    return file ? file->token : std::nullopt;
}

// Counts what the desk has logged since it started or since the log was last deleted, so counts
// add up over a test. Log paths carry the "/api/v1" prefix, while fault paths are written without
// it. Without `method` all methods count.
size_t requestsTo(DeskFixture &desk, const QString &path, const char *method = nullptr)
{
    Json list = desk.admin("GET", "/admin/requests?path=" + path);
    size_t count = 0;
    // Kept non-const because operator[] on a non-const Json yields null for a missing key, which
    // text() turns into an empty string; the const form has no defined result there.
    for (Json entry : list) {
        if (!method || text(entry["method"]) == QLatin1String(method))
            ++count;
    }
    return count;
}

/// A terminal made at the desk, its key written where the client reads it.
QString pairedTerminal(DeskFixture &desk, ClientRig &rig, const QString &name = "Касса 1")
{
    Json made = desk.admin("POST", "/admin/terminals", Json{{"name", name.toStdString()}});
    await(rig.config().writeTerminal(
        TerminalFile{text(made["terminal"]["code"]), name, {}, text(made["token"])}));
    // Hands back the id, not the code, because the desk's revoke, disable and enable paths are
    // built from it.
    return text(made["terminal"]["id"]);
}

// Returns without waiting for the first state, so callers follow it with a QTRY check. The
// reference comes from the rig's container and is good only while the rig lives.
AuthController &startAuth(ClientRig &rig)
{
    AuthController &auth = rig.container.get<AuthController>();
    auth.start();
    return auth;
}

// Both flags must match exactly: with the defaults, a lost server or a refused key makes this
// false. Loading does not count either, even when pairing has already been announced.
bool isUnpaired(const AuthController &auth, bool unreachable = false, bool rejected = false)
{
    return auth.status() == Status::Ready && auth.variant() == Variant::Unpaired &&
           auth.serverUnreachable() == unreachable && auth.keyRejected() == rejected;
}

/// A desk fault: the next `times` pairing requests find their code taken.
Json codeTaken(int times)
{
    // Limited to POST, so the GET polls for the same request are left alone.
    return Json{{"method", "POST"},
                {"path", "/pairing"},
                {"status", 409},
                {"code", "pairing_code_taken"},
                {"count", times}};
}

} // namespace

// Desk and rig are locals of each test, with the desk declared first: the client is torn down
// before the server it talks to.
class AuthFlowTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { AppLog::init(); }
    // Qt Test calls this before each test and also before each data row, so no row starts with the
    // terminal of the one before.
    void init() { forgetTerminal(); }

    // Walks the whole ordinary path: a code is registered and shown, polls repeat, the desk binds
    // the code, and the next poll brings the key that signs the client in.
    void pairsWithTheDeskAndSignsIn()
    {
        DeskFixture desk;
        ClientRig rig(desk.apiUrl(), scale);
        LogWatch log;
        AuthController &auth = startAuth(rig);
        QTRY_VERIFY_WITH_TIMEOUT(isUnpaired(auth), 5000);
        const auto request = pairingOnDisk(rig);
        QVERIFY(request);
        QCOMPARE(auth.code(), request->code);
        QCOMPARE(log.count("INFO [auth] состояние: ждём привязку, код " + request->code), 1);

        // Waiting for hours writes "ждём привязку" once.
        QTRY_VERIFY_WITH_TIMEOUT(requestsTo(desk, "/api/v1/pairing/", "GET") >= 5, 5000);
        QCOMPARE(log.count("INFO [pairing] ждём привязку"), 1);

        Json bound = desk.admin("POST", "/admin/pairing-requests/" + request->code + "/bind",
                                Json{{"name", "Касса у окна"}});
        // On failure the QTRY macro leaves the test, so the std::get below is reached only with a
        // signed-in state and cannot throw for a wrong variant.
        QTRY_VERIFY_WITH_TIMEOUT(auth.variant() == Variant::SignedIn, 2000);
        const auto &signedIn = std::get<SignedIn>(*auth.state());
        QCOMPARE(signedIn.session->id, text(bound["terminal"]["id"]));
        QCOMPARE(signedIn.session->terminalName, "Касса у окна");
        QCOMPARE(keyOnDisk(rig), std::optional<QString>(text(bound["token"])));
        // The poll has to stop once the key is there, or the client would go on asking about a
        // request that is settled.
        QVERIFY(!auth.flow().isPolling());
        QVERIFY2(log.contains("INFO [pairing] касса привязана к терминалу " +
                              text(bound["terminal"]["code"])),
                 qPrintable(log.dump()));
        QVERIFY(log.contains("INFO [auth] состояние: в чате, терминал"));
        // Neither the key nor the pairing secret ever reaches the log.
        QVERIFY(!log.contains(text(bound["token"])));
        QVERIFY(!log.contains(request->secret));
    }

    // A taken code is replaced by a new one while the install id and the secret stay. One call
    // makes at most five attempts: four refusals still succeed on the fifth, and five refusals let
    // the error out.
    void registerRetriesWhileTheCodeIsTaken()
    {
        DeskFixture desk;
        ClientRig rig(desk.apiUrl(), scale);
        AuthRepository &repository = rig.container.get<AuthRepository>();
        const PairingFile first = await(repository.pairing());

        desk.admin("POST", "/admin/faults", codeTaken(4));
        const PairingFile registered = await(repository.registerPairing(first));
        // Four refused requests and the accepted one. That also shows that pairing() sends nothing
        // itself.
        QCOMPARE(requestsTo(desk, "/api/v1/pairing", "POST"), 5u);
        QCOMPARE(registered.installId, first.installId);
        QCOMPARE(registered.secret, first.secret);
        // The file must hold the code the server accepted, not the first one tried, since the
        // screen and the polls depend on it.
        QCOMPARE(pairingOnDisk(rig), std::optional<PairingFile>(registered));
        Json requests = desk.admin("GET", "/admin/pairing-requests");
        QCOMPARE(text(requests[0]["code"]), registered.code);

        desk.admin("POST", "/admin/faults", codeTaken(5));
        try {
            await(repository.registerPairing(registered));
            QFAIL("registered although the code was taken five times");
        } catch (const RequestError &error) {
            QCOMPARE(error.code(), std::optional<QString>("pairing_code_taken"));
        }
        // The log was not cleared, so this is the sum of both calls: 5 + 5.
        QCOMPARE(requestsTo(desk, "/api/v1/pairing", "POST"), 10u);
    }

    void secretMismatchMakesAWholeNewRequest()
    {
        DeskFixture desk;
        ClientRig rig(desk.apiUrl(), scale);
        AuthRepository &repository = rig.container.get<AuthRepository>();
        const PairingFile first = await(repository.pairing());
        // A fault without "count" is used up by one request, so the second attempt inside the same
        // registerPairing() call gets through.
        desk.admin("POST", "/admin/faults",
                   Json{{"method", "POST"},
                        {"path", "/pairing"},
                        {"status", 409},
                        {"code", "pairing_secret_mismatch"}});
        // Here a new code would not be enough: the server holds this install id with another
        // secret, so id and secret are both replaced.
        const PairingFile registered = await(repository.registerPairing(first));
        QVERIFY(registered.installId != first.installId);
        QVERIFY(registered.secret != first.secret);
        QCOMPARE(pairingOnDisk(rig), std::optional<PairingFile>(registered));
    }

    void unknownOrMismatchedPollRegistersAgain_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        QTest::newRow("not found") << 404 << "pairing_not_found";
        QTest::newRow("secret mismatch") << 409 << "pairing_secret_mismatch";
    }
    // Both answers to a poll mean that the server does not have this request as the client knows
    // it, so the client has to register again and not just go on polling.
    void unknownOrMismatchedPollRegistersAgain()
    {
        QFETCH(int, status);
        QFETCH(QString, code);
        DeskFixture desk;
        ClientRig rig(desk.apiUrl(), scale);
        LogWatch log;
        AuthController &auth = startAuth(rig);
        QTRY_VERIFY_WITH_TIMEOUT(isUnpaired(auth), 5000);
        // Pins the starting count, so that the second POST below can only come from the faulted
        // poll.
        QCOMPARE(requestsTo(desk, "/api/v1/pairing", "POST"), 1u);
        desk.admin("POST", "/admin/faults",
                   Json{{"method", "GET"},
                        {"path", "/pairing/*"},
                        {"status", status},
                        {"code", code.toStdString()}});
        QTRY_VERIFY_WITH_TIMEOUT(requestsTo(desk, "/api/v1/pairing", "POST") == 2u, 3000);
        QVERIFY(log.contains("INFO [pairing] сервер не знает заявку — регистрируемся заново"));
        // Never taken for a lost connection, and the screen keeps waiting normally.
        QVERIFY(!log.contains("INFO [pairing] сервер недоступен"));
        QTRY_VERIFY_WITH_TIMEOUT(isUnpaired(auth), 2000);
        const auto request = pairingOnDisk(rig);
        // Bound with the code read after the second registration, because registering again may
        // have changed it.
        desk.admin("POST", "/admin/pairing-requests/" + request->code + "/bind");
        QTRY_VERIFY_WITH_TIMEOUT(auth.variant() == Variant::SignedIn, 3000);
    }

    void pairedWithoutKeyKeepsWaiting()
    {
        // The desk always hands the key over with "paired"; a server that does not is played by a
        // local responder.
        LocalServer server([](const LocalServer::Request &request) {
            // Registration is accepted as pending; any other request, which here means the polls,
            // is told "paired" with no token.
            if (request.method == "POST")
                return LocalServer::answer(201, R"({"data":{"status":"pending"}})");
            return LocalServer::answer(
                200, R"({"data":{"status":"paired","terminal":{"code":"K-9","name":"Касса"}}})");
        });
        ClientRig rig(QUrl(server.url() + "/api/v1"), scale);
        LogWatch log;
        AuthController &auth = startAuth(rig);
        QTRY_VERIFY_WITH_TIMEOUT(isUnpaired(auth), 5000);
        // Two such errors prove that polling goes on after the first bad answer. Giving up would
        // leave the client stuck on a code that nobody asks about.
        QTRY_VERIFY_WITH_TIMEOUT(
            log.count("ERROR [pairing] сервер сообщил о привязке, но ключа не прислал") >= 2, 3000);
        QVERIFY(isUnpaired(auth));
        QVERIFY(!QFile::exists(rig.terminalPath()));
    }

    // While the first resolution registers a request, the flow says that pairing is ahead and
    // whether the old key was refused; the code is not told before the server has taken it.
    void firstResolutionAnnouncesPairing_data()
    {
        QTest::addColumn<bool>("rejectedKey");
        QTest::newRow("no key") << false;
        QTest::newRow("key refused at start") << true;
    }
    void firstResolutionAnnouncesPairing()
    {
        QFETCH(bool, rejectedKey);
        DeskFixture desk;
        ClientRig rig(desk.apiUrl(), scale);
        if (rejectedKey) {
            pairedTerminal(desk, rig);
            // Lets the stored key be refused once by /me, so the client goes on to pairing with
            // the rejected flag set.
            desk.admin("POST", "/admin/faults",
                       Json{{"path", "/me"}, {"status", 401}, {"code", "unauthenticated"}});
        }
        // No status is given, so the request is only held back for 300 ms and then succeeds.
        // Without the delay the announced state could be over before the check below sees it.
        desk.admin("POST", "/admin/faults",
                   Json{{"method", "POST"}, {"path", "/pairing"}, {"delay_ms", 300}, {"count", 1}});
        AuthController &auth = startAuth(rig);
        QTRY_VERIFY_WITH_TIMEOUT(auth.pairingPending(), 2000);
        // The announcement comes while the controller is still loading, which is why
        // pairingPending() is separate from the Unpaired variant.
        QCOMPARE(auth.status(), Status::Loading);
        QCOMPARE(auth.code(), QString());
        QCOMPARE(auth.keyRejected(), rejectedKey);

        QTRY_VERIFY_WITH_TIMEOUT(isUnpaired(auth, false, rejectedKey), 5000);
        QVERIFY(!auth.pairingPending());
        QCOMPARE(auth.code(), pairingOnDisk(rig)->code);
    }

    void rejectedKeyWhileSignedInReturnsToPairing()
    {
        DeskFixture desk;
        ClientRig rig(desk.apiUrl(), scale);
        const QString id = pairedTerminal(desk, rig);
        LogWatch log;
        AuthController &auth = startAuth(rig);
        QTRY_VERIFY_WITH_TIMEOUT(auth.variant() == Variant::SignedIn, 5000);
        // The chat stays up until the new code is known: no pairing is announced ahead.
        bool announced = false;
        // Looks at the flag on every state change, because a brief announcement would be gone by
        // the time of the final check.
        connect(&auth, &AuthController::stateChanged, this,
                [&] { announced = announced || auth.pairingPending(); });

        desk.admin("POST", "/admin/terminals/" + id + "/revoke");
        // A signed-in client does not poll, so it learns of the revocation from the first refused
        // request. The caller still gets its own RequestError, while the controller reacts to the
        // same refusal.
        QVERIFY_THROWS_EXCEPTION(RequestError, await(rig.api().get("/me")));
        QTRY_VERIFY_WITH_TIMEOUT(isUnpaired(auth, false, true), 3000);
        // The refused key is removed from disk, so the next start does not try it again.
        QVERIFY(!QFile::exists(rig.terminalPath()));
        QCOMPARE(log.count("WARN [auth] сервер не принял ключ кассы"), 1);
        QVERIFY(auth.flow().isPolling());
        QVERIFY(!announced);
    }

    // During start a 403 from /me is treated like a 401: the key file is deleted and pairing
    // begins with the rejected flag. The next test shows that the same answer changes nothing once
    // signed in.
    void forbiddenAtStartCountsAsRejected()
    {
        DeskFixture desk;
        ClientRig rig(desk.apiUrl(), scale);
        pairedTerminal(desk, rig);
        desk.admin("POST", "/admin/faults",
                   Json{{"path", "/me"}, {"status", 403}, {"code", "forbidden"}});
        LogWatch log;
        AuthController &auth = startAuth(rig);
        QTRY_VERIFY_WITH_TIMEOUT(isUnpaired(auth, false, true), 5000);
        QVERIFY(!QFile::exists(rig.terminalPath()));
        QCOMPARE(log.count("WARN [auth] /me не удался: forbidden"), 1);
    }

    void forbiddenWhileSignedInDoesNotUnpair()
    {
        DeskFixture desk;
        ClientRig rig(desk.apiUrl(), scale);
        pairedTerminal(desk, rig);
        AuthController &auth = startAuth(rig);
        QTRY_VERIFY_WITH_TIMEOUT(auth.variant() == Variant::SignedIn, 5000);
        desk.admin("POST", "/admin/faults",
                   Json{{"path", "/me"}, {"status", 403}, {"code", "forbidden"}});
        QVERIFY_THROWS_EXCEPTION(RequestError, await(rig.api().get("/me")));
        // That nothing happens can only be shown by waiting; 300 ms is three polling periods at
        // this scale.
        QTest::qWait(300);
        QCOMPARE(auth.variant(), Variant::SignedIn);
        QVERIFY(QFile::exists(rig.terminalPath()));

        // A 401 that says "disabled" is handled as disabled, not as a rejected key.
        desk.admin("POST", "/admin/faults",
                   Json{{"path", "/me"},
                        {"status", 401},
                        {"code", "terminal_disabled"},
                        {"message", "Оплатите подписку"}});
        QVERIFY_THROWS_EXCEPTION(RequestError, await(rig.api().get("/me")));
        QTRY_COMPARE_WITH_TIMEOUT(auth.variant(), Variant::Disabled, 2000);
        QCOMPARE(auth.disabledMessage(), "Оплатите подписку");
        // The key survives being disabled, which lets the client sign in again without pairing
        // once the desk enables it.
        QVERIFY(QFile::exists(rig.terminalPath()));
    }

    void disabledIsRecheckedOnEveryEighthTick()
    {
        DeskFixture desk;
        ClientRig rig(desk.apiUrl(), scale);
        const QString id = pairedTerminal(desk, rig);
        LogWatch log;
        AuthController &auth = startAuth(rig);
        QTRY_VERIFY_WITH_TIMEOUT(auth.variant() == Variant::SignedIn, 5000);

        desk.admin("POST", "/admin/terminals/" + id + "/disable",
                   Json{{"message", "Касса выведена из работы"}});
        // This request makes the client notice that it is disabled. It comes before the log is
        // deleted, so it is not among those counted below.
        QVERIFY_THROWS_EXCEPTION(RequestError, await(rig.api().get("/me")));
        QTRY_COMPARE_WITH_TIMEOUT(auth.variant(), Variant::Disabled, 2000);
        QCOMPARE(auth.disabledMessage(), "Касса выведена из работы");
        QCOMPARE(log.count("WARN [auth] касса отключена: Касса выведена из работы"), 1);

        // Twenty-four ticks of 100 ms (in real time 96 s) ask /me three times, not twenty-four.
        desk.admin("DELETE", "/admin/requests");
        // With a period of 100 ms this waits 2450 ms. The rechecks fall on ticks 8, 16 and 24, and
        // the extra half period keeps the last one clear of the edge. Two to four are accepted
        // because timers drift under load.
        QTest::qWait(
            int(24 * auth.flow().pollPeriod().count() + auth.flow().pollPeriod().count() / 2));
        const size_t asked = requestsTo(desk, "/api/v1/me");
        QVERIFY2(asked >= 2 && asked <= 4, qPrintable(QString::number(asked)));
        QCOMPARE(auth.variant(), Variant::Disabled);

        desk.admin("POST", "/admin/terminals/" + id + "/enable");
        // After enabling, the next recheck is at most eight ticks away, 800 ms at this scale, so
        // 3000 ms leaves room.
        QTRY_VERIFY_WITH_TIMEOUT(auth.variant() == Variant::SignedIn, 3000);
        QVERIFY(!auth.flow().isPolling());
    }

    // The desk is given no message here, yet the screen must still have something to show. Polling
    // has to run from the start as well, or the client would never notice being enabled.
    void disabledAtStart()
    {
        DeskFixture desk;
        ClientRig rig(desk.apiUrl(), scale);
        const QString id = pairedTerminal(desk, rig);
        desk.admin("POST", "/admin/terminals/" + id + "/disable");
        AuthController &auth = startAuth(rig);
        QTRY_COMPARE_WITH_TIMEOUT(auth.variant(), Variant::Disabled, 5000);
        QVERIFY(!auth.disabledMessage().isEmpty());
        QVERIFY(auth.flow().isPolling());
        QVERIFY(QFile::exists(rig.terminalPath()));
    }

    void serverDownAtStartWithAKeyIsAnError()
    {
        QTcpServer probe;
        // Port 0 lets the system choose a free port. Closing the socket leaves nobody listening
        // there, so connections are refused at once instead of timing out.
        probe.listen(QHostAddress::LocalHost, 0);
        const quint16 port = probe.serverPort();
        probe.close();
        ClientRig rig(QUrl(QStringLiteral("http://127.0.0.1:%1/api/v1").arg(port)), scale);
        await(rig.config().writeTerminal(TerminalFile{"K-1", {}, {}, "some-key"}));
        LogWatch log;
        AuthController &auth = startAuth(rig);
        // A failed connection says nothing about the key, so the result is Failed and not
        // Unpaired, and the key stays on disk.
        QTRY_COMPARE_WITH_TIMEOUT(auth.status(), Status::Failed, 5000);
        QCOMPARE(keyOnDisk(rig), std::optional<QString>("some-key"));
        QCOMPARE(log.count("WARN [auth] /me не удался: RequestError(GET /me, connectionError, "
                           "AppException(AppErrorKind.network, null, Нет соединения с сервером))"),
                 1);
    }

    void serverDownWhileUnpairedWarnsAndRecovers()
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        const quint16 port = probe.serverPort();
        probe.close();
        ClientRig rig(QUrl(QStringLiteral("http://127.0.0.1:%1/api/v1").arg(port)), scale);
        LogWatch log;
        AuthController &auth = startAuth(rig);
        // Without a key, a dead server does not end in Failed: the client shows the waiting screen
        // with the unreachable flag set.
        QTRY_VERIFY_WITH_TIMEOUT(isUnpaired(auth, true), 5000);
        QVERIFY(log.contains("WARN [pairing] код не зарегистрирован: Нет соединения с сервером"));
        // The code is shown although its registration failed, and it is the stored one.
        QCOMPARE(auth.code(), pairingOnDisk(rig)->code);
    }

    void outdatedClientKeepsItsKeyAndShowsTheGate()
    {
        DeskFixture desk;
        desk.admin("PATCH", "/admin/settings", Json{{"support_email", "kassa-help@example.org"}});
        ClientRig rig(desk.apiUrl(), scale);
        pairedTerminal(desk, rig);
        AuthController &auth = startAuth(rig);
        auto &gate = rig.container.get<ClientUpdateController>();
        QTRY_VERIFY_WITH_TIMEOUT(auth.variant() == Variant::SignedIn, 5000);

        // Any request refused as outdated, whatever its status, takes over the screen. The path is
        // one that nothing else asks for: the chat's own catch-up after sign-in would otherwise
        // take the one-shot fault first.
        desk.admin("POST", "/admin/faults",
                   Json{{"path", "/outdated-probe"}, {"status", 401}, {"code", "client_outdated"}});
        QVERIFY_THROWS_EXCEPTION(RequestError, await(rig.api().get("/outdated-probe")));
        // Checked without waiting: the gate is already closed when the refused call returns to its
        // caller. The support address needs a further moment and is therefore waited for.
        QVERIFY(gate.isUpdateRequired());
        QTRY_COMPARE_WITH_TIMEOUT(gate.supportEmail(), "kassa-help@example.org", 2000);
        // The fault names no minimum version, so the field stays empty although an update is
        // required.
        QCOMPARE(gate.minVersion(), "");
        QTest::qWait(200);
        // The status was 401, but the code "client_outdated" outweighs it: the session and the key
        // file both stay.
        QCOMPARE(auth.variant(), Variant::SignedIn);
        QVERIFY(QFile::exists(rig.terminalPath()));

        // The desk's own refusal names the minimum version.
        desk.admin("PATCH", "/admin/settings", Json{{"min_version", "99.0.0"}});
        QVERIFY_THROWS_EXCEPTION(RequestError, await(rig.api().get("/me")));
        QTRY_COMPARE_WITH_TIMEOUT(gate.minVersion(), "99.0.0", 2000);
    }

    void outdatedAtStartNeverDeletesTheKey()
    {
        DeskFixture desk;
        ClientRig rig(desk.apiUrl(), scale);
        pairedTerminal(desk, rig);
        desk.admin("POST", "/admin/faults",
                   Json{{"path", "/me"}, {"status", 401}, {"code", "client_outdated"}});
        AuthController &auth = startAuth(rig);
        auto &gate = rig.container.get<ClientUpdateController>();
        // Start cannot finish without an answer from /me, so it ends in Failed, while the gate
        // tells the user why. Deleting the key as after an ordinary 401 would force a new pairing
        // after the update.
        QTRY_COMPARE_WITH_TIMEOUT(auth.status(), Status::Failed, 5000);
        QVERIFY(gate.isUpdateRequired());
        QVERIFY(QFile::exists(rig.terminalPath()));
    }

    // Calls the check directly, without starting sign-in or having a key. Three cases follow one
    // another: no minimum, a minimum below the client's version, and one above it.
    void startupCheckComparesWithTheMinimum()
    {
        DeskFixture desk;
        ClientRig rig(desk.apiUrl(), scale);
        auto &gate = rig.container.get<ClientUpdateController>();
        await(gate.checkOnStartup(rig.api()));
        QVERIFY(!gate.isUpdateRequired());
        desk.admin("PATCH", "/admin/settings",
                   Json{{"min_version", "0.0.1"}, {"support_email", "a@example.org"}});
        await(gate.checkOnStartup(rig.api()));
        QVERIFY(!gate.isUpdateRequired());
        // Only the minimum is patched, so the address set before stays in force and is expected
        // below. "99.1" is compared as 99.1.0 but reported as it was written.
        desk.admin("PATCH", "/admin/settings", Json{{"min_version", "99.1"}});
        await(gate.checkOnStartup(rig.api()));
        QVERIFY(gate.isUpdateRequired());
        QCOMPARE(gate.minVersion(), "99.1");
        QCOMPARE(gate.supportEmail(), "a@example.org");
    }

    void updateRequestTellsWhatHappened()
    {
        DeskFixture desk;
        ClientRig rig(desk.apiUrl(), scale);
        pairedTerminal(desk, rig);
        // Nothing offered: the server's own words.
        QCOMPARE(await(requestAppUpdate(rig.api())),
                 std::optional<QString>("Сейчас обновлений для этой кассы нет"));
        desk.admin("PATCH", "/admin/settings", Json{{"app_update_version", "1.5.0"}});
        // An empty result means that the request was accepted; a text is the server's reason for
        // refusing, ready to be shown.
        QCOMPARE(await(requestAppUpdate(rig.api())), std::nullopt);
    }
};

// Supplies the application object whose event loop `await` and the QTRY macros turn; without it no
// reply or timer would arrive.
QTEST_MAIN(AuthFlowTest)
#include "tst_authflow.moc"
