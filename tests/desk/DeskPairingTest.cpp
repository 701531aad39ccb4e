/*
 * Plays a register and the desk's admin against each other to check how a register gets its token,
 * loses it, and is turned away while disabled or outdated. The usual path is to register a code,
 * bind it as admin, poll for the token and then send it as bearer. Other tests make the desk fail
 * on purpose or send it bad requests, and compare the status and error code. State builds up
 * within a test, so its steps can't be reordered.
 */
#include "DeskFixture.h"
#include "DeskHttp.h"

#include <QTest>

using Json = nlohmann::ordered_json;

/// Pairing, session and the verdicts every client request may get, on the wire.
class DeskPairingTest : public QObject
{
    Q_OBJECT

private:
    // Only the three values that decide the outcome vary. The computer details are the same for
    // each register and play no part in the checks.
    static Json registration(const char *installId, const char *secret, const char *code)
    {
        return Json{{"install_id", installId},  {"secret", secret},   {"code", code},
                    {"computer_name", "POS-1"}, {"os", "windows 10"}, {"app_version", "1.0.0+1"}};
    }

private slots:
    void pairingRoundTrip()
    {
        DeskFixture desk;
        DeskHttp http(desk.baseUrl());

        QCOMPARE(http.post("/pairing", registration("a", "secret-a", "0042")).status, 201);
        // The code belongs to a while its request is open, so b can't have it. Next, a itself is
        // refused, because its install id comes with a different secret.
        QCOMPARE(text(http.post("/pairing", registration("b", "secret-b", "0042")).errorCode()),
                 QStringLiteral("pairing_code_taken"));
        QCOMPARE(text(http.post("/pairing", registration("a", "other", "0042")).errorCode()),
                 QStringLiteral("pairing_secret_mismatch"));
        // An unknown install id and a wrong secret get the same error, so the answer doesn't tell
        // whether the install id exists.
        QCOMPARE(text(http.get("/pairing/nobody", {{"X-Pairing-Secret", "x"}}).errorCode()),
                 QStringLiteral("pairing_not_found"));
        QCOMPARE(text(http.get("/pairing/a", {{"X-Pairing-Secret", "wrong"}}).errorCode()),
                 QStringLiteral("pairing_not_found"));

        auto poll = http.get("/pairing/a", {{"X-Pairing-Secret", "secret-a"}});
        QCOMPARE(poll.status, 200);
        QCOMPARE(text(poll.body["data"]["status"]), QStringLiteral("pending"));

        // One entry shows that the two refused registrations left nothing behind. The list must
        // not give away the secret, which is what a register proves itself with when polling.
        const Json requests = desk.admin("GET", "/admin/pairing-requests");
        QCOMPARE(requests.size(), 1u);
        QCOMPARE(text(requests[0]["code"]), QStringLiteral("0042"));
        QVERIFY(!requests[0].contains("secret"));

        // Binding uses the code, the one thing the admin and the register both know. The token is
        // returned here and also handed to the register at its next poll, and the two must be
        // equal.
        const Json bound =
            desk.admin("POST", "/admin/pairing-requests/0042/bind", Json{{"name", "Касса у окна"}});
        poll = http.get("/pairing/a", {{"X-Pairing-Secret", "secret-a"}});
        QCOMPARE(text(poll.body["data"]["status"]), QStringLiteral("paired"));
        QCOMPARE(text(poll.body["data"]["terminal"]["name"]), QStringLiteral("Касса у окна"));
        QVERIFY(poll.body["data"]["organization"]["name"].is_string());
        QCOMPARE(text(poll.body["data"]["token"]), text(bound["token"]));

        // A freed code may be taken by another register once the first is bound.
        QCOMPARE(http.post("/pairing", registration("b", "secret-b", "0042")).status, 201);

        // From here on the register is known by its token, and /me must describe the same terminal
        // that the bind call returned.
        http.setBearer(QByteArray::fromStdString(bound["token"].get<std::string>()));
        const auto me = http.get("/me");
        QCOMPARE(me.status, 200);
        const Json &data = me.body["data"];
        QCOMPARE(text(data["id"]), text(bound["terminal"]["id"]));
        QCOMPARE(text(data["terminal"]["name"]), QStringLiteral("Касса у окна"));
        QVERIFY(data["realtime"]["key"].is_string());
        QCOMPARE(text(data["realtime"]["path"]), QStringLiteral("/ws"));
        QVERIFY(data["settings"]["offhours_notice"].is_string());
        QVERIFY(data["settings"]["support_hours"]["from"].is_string());
        // No update has been offered, so the member is absent altogether, not null.
        QVERIFY(!data.contains("app_update"));
    }

    void revokedKeyPairsAgain()
    {
        DeskFixture desk;
        DeskHttp http(desk.baseUrl());
        http.post("/pairing", registration("a", "secret-a", "1234"));
        const Json bound = desk.admin("POST", "/admin/pairing-requests/1234/bind");
        http.setBearer(QByteArray::fromStdString(bound["token"].get<std::string>()));
        QCOMPARE(http.get("/me").status, 200);

        const std::string id = bound["terminal"]["id"].get<std::string>();
        // Revoking ends the token but not the register's wish to connect: the same bearer that got
        // 200 above now gets 401.
        desk.admin("POST", QString::fromStdString("/admin/terminals/" + id + "/revoke"));
        const auto rejected = http.get("/me");
        QCOMPARE(rejected.status, 401);
        QCOMPARE(text(rejected.errorCode()), QStringLiteral("unauthenticated"));

        // The client keeps pairing.json: registering it again starts a fresh request.
        http.setBearer({});
        // The old pairing is gone as well, so even the right secret finds nothing until the
        // register asks again.
        QCOMPARE(text(http.get("/pairing/a", {{"X-Pairing-Secret", "secret-a"}}).errorCode()),
                 QStringLiteral("pairing_not_found"));
        // A known install id with its old secret gets 200, where a first registration gets 201.
        // The code may be a new one, here 5678 after 1234.
        QCOMPARE(http.post("/pairing", registration("a", "secret-a", "5678")).status, 200);
        QCOMPARE(
            text(http.get("/pairing/a", {{"X-Pairing-Secret", "secret-a"}}).body["data"]["status"]),
            QStringLiteral("pending"));
    }

    void verdictsOnEveryRequest()
    {
        DeskFixture desk;
        DeskHttp http(desk.baseUrl());
        const Json made = desk.admin("POST", "/admin/terminals");
        const std::string id = made["terminal"]["id"].get<std::string>();
        http.setBearer(QByteArray::fromStdString(made["token"].get<std::string>()));

        // The admin's own text must reach the client word for word, since it tells the person at
        // the register why it stopped.
        desk.admin("POST", QString::fromStdString("/admin/terminals/" + id + "/disable"),
                   Json{{"message", "Касса отключена: долг по договору"}});
        auto answer = http.get("/me");
        QCOMPARE(text(answer.errorCode()), QStringLiteral("terminal_disabled"));
        QCOMPARE(text(answer.body["error"]["message"]),
                 QStringLiteral("Касса отключена: долг по договору"));
        desk.admin("POST", QString::fromStdString("/admin/terminals/" + id + "/enable"));
        QCOMPARE(http.get("/me").status, 200);

        desk.admin("PATCH", "/admin/settings",
                   Json{{"min_version", "1.4.10"}, {"support_email", "help@example.org"}});
        // Versions are compared by number: 2 is below 10, though as text "1.4.2" would sort after
        // "1.4.10". The build number 99 doesn't help.
        http.setClientVersion("1.4.2+99");
        // The version is judged before the path's own logic: /pairing/x names no request, yet the
        // answer is client_outdated and not pairing_not_found.
        for (const char *path : {"/me", "/messages", "/pairing/x"}) {
            answer = http.get(QString::fromLatin1(path));
            QCOMPARE(text(answer.errorCode()), QStringLiteral("client_outdated"));
            QCOMPARE(text(answer.body["error"]["details"]["min_version"]),
                     QStringLiteral("1.4.10"));
            QVERIFY(answer.body["error"]["request_id"].is_string());
        }
        // The ping still tells an outdated client the floor and where to write.
        answer = http.get("/ping");
        QCOMPARE(answer.status, 200);
        QCOMPARE(text(answer.body["data"]["min_supported_client"]), QStringLiteral("1.4.10"));
        QCOMPARE(text(answer.body["data"]["support_email"]), QStringLiteral("help@example.org"));
        // A version equal to the minimum is accepted, whatever its build number.
        http.setClientVersion("1.4.10+1");
        QCOMPARE(http.get("/me").status, 200);

        // An update can be requested only once one is offered. The same call gives an error here
        // and 202 after the setting is changed.
        QCOMPARE(text(http.send("POST", "/me/app-update").errorCode()),
                 QStringLiteral("no_update_offered"));
        desk.admin("PATCH", "/admin/settings", Json{{"app_update_version", "1.5.0"}});
        QCOMPARE(text(http.get("/me").body["data"]["app_update"]["version"]),
                 QStringLiteral("1.5.0"));
        QCOMPARE(http.send("POST", "/me/app-update").status, 202);
        // The admin side must see which version the register asked for, not just that it asked.
        const Json terminal = desk.admin("GET", QString::fromStdString("/admin/terminals/" + id));
        QCOMPARE(text(terminal["app_update_requested"]["version"]), QStringLiteral("1.5.0"));
    }

    void injectedFaults()
    {
        DeskFixture desk;
        DeskHttp http(desk.baseUrl());
        // The count is used up by matching requests: two calls get 503 and the third reaches the
        // real /ping.
        desk.admin("POST", "/admin/faults",
                   Json{{"path", "/ping"}, {"status", 503}, {"code", "maintenance"}, {"count", 2}});
        QCOMPARE(text(http.get("/ping").errorCode()), QStringLiteral("maintenance"));
        QCOMPARE(http.get("/ping").status, 503);
        QCOMPARE(http.get("/ping").status, 200);

        // A dropped answer on a kept-alive connection is resent once by the HTTP client.
        desk.admin("POST", "/admin/faults", Json{{"path", "/ping"}, {"drop", true}, {"count", 2}});
        // Both drops are spent on this one call, the first on the request and the second on its
        // resend, so no status arrives and it reads as 0. With a count of 1 the resend would
        // succeed and hide the fault.
        QCOMPARE(http.get("/ping").status, 0);
        QCOMPARE(http.get("/ping").status, 200);
    }

    void badInputGetsAnErrorBody_data()
    {
        // The paths are complete because some rows address /admin, outside /api/v1. A body that is
        // no JSON object gives 400, while an object with a missing or wrong member gives 422.
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");

        QTest::newRow("malformed json")
            << QByteArray("POST") << "/api/v1/pairing" << QByteArray("{\"install_id\":") << 400;
        QTest::newRow("not an object")
            << QByteArray("POST") << "/api/v1/pairing" << QByteArray("[1,2]") << 400;
        QTest::newRow("missing member") << QByteArray("POST") << "/api/v1/pairing"
                                        << QByteArray(R"({"install_id":"a","code":"0001"})") << 422;
        QTest::newRow("wrong type")
            << QByteArray("POST") << "/api/v1/pairing"
            << QByteArray(R"({"install_id":"a","secret":1,"code":"0001"})") << 422;
        QTest::newRow("code not four digits")
            << QByteArray("POST") << "/api/v1/pairing"
            << QByteArray(R"({"install_id":"a","secret":"s","code":"12a4"})") << 422;
        QTest::newRow("unknown path")
            << QByteArray("GET") << "/api/v1/nothing" << QByteArray() << 404;
        // No row sends a key, so this one also shows that a wrong method is reported before the
        // missing key. The next row asks for the same path with GET and gets 401.
        QTest::newRow("wrong method")
            << QByteArray("DELETE") << "/api/v1/me" << QByteArray() << 405;
        QTest::newRow("no key") << QByteArray("GET") << "/api/v1/me" << QByteArray() << 401;
        QTest::newRow("bind unknown code")
            << QByteArray("POST") << "/admin/pairing-requests/9999/bind" << QByteArray() << 404;
        QTest::newRow("settings wrong type") << QByteArray("PATCH") << "/admin/settings"
                                             << QByteArray(R"({"support_hours":"always"})") << 422;
        QTest::newRow("fault without effect")
            << QByteArray("POST") << "/admin/faults" << QByteArray(R"({"path":"/me"})") << 422;
    }

    void badInputGetsAnErrorBody()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        // One desk serves all the rows, while the client is made anew and has no bearer.
        static DeskFixture desk;
        DeskHttp http(desk.baseUrl());
        // A full URL keeps send() from putting /api/v1 in front, which would break the /admin
        // rows.
        const auto answer = http.send(method, desk.baseUrl() + path, body);
        QCOMPARE(answer.status, status);
        QVERIFY2(!answer.errorCode().empty(), answer.raw.constData());
        // The error body has one shape for client and admin paths alike: a code, a message and a
        // details object, even when there are no details to give.
        QVERIFY(answer.body["error"]["message"].is_string());
        QVERIFY(answer.body["error"]["details"].is_object());
    }
};

QTEST_GUILESS_MAIN(DeskPairingTest)
#include "DeskPairingTest.moc"
