/*
 * Runs the desk with its scripted agent and follows one register from pairing to an answered
 * message, without a single admin call. The agent acts in its own time, so each step is polled
 * until it shows and only then compared.
 */
#include "DeskFixture.h"
#include "DeskHttp.h"

#include <QTest>

using Json = nlohmann::ordered_json;

/// The demo's scripted agent: binds a new code by itself, greets, reads and answers.
class DeskAgentTest : public QObject
{
    Q_OBJECT

private slots:
    void pairsGreetsAndAnswers()
    {
        DeskFixture desk({"--agent", "--agent-time-scale", "0.01"});
        DeskHttp http(desk.baseUrl());
        http.post("/pairing", Json{{"install_id", "a"}, {"secret", "s"}, {"code", "0007"}});

        Json poll;
        // The macro evaluates the expression again on each try, so poll keeps the last reply and
        // its token can be read below.
        QTRY_VERIFY_WITH_TIMEOUT(
            (poll = http.get("/pairing/a", {{"X-Pairing-Secret", "s"}}).body["data"])["status"] ==
                "paired",
            5000);
        http.setBearer(QByteArray::fromStdString(poll["token"].get<std::string>()));
        QTRY_VERIFY_WITH_TIMEOUT(http.get("/messages").body["data"].size() == 1, 5000);
        QCOMPARE(text(http.get("/messages").body["data"][0]["author_kind"]),
                 QStringLiteral("support"));

        http.post("/messages", Json{{"client_message_id", "c-1"}, {"body", "Привет"}});
        QTRY_VERIFY_WITH_TIMEOUT(http.get("/messages").body["data"].size() == 3, 5000);
        const Json messages = http.get("/messages").body["data"];
        // Index 0 is the greeting and 1 the register's own message, so 2 is the answer.
        QCOMPARE(messages[1]["read"].get<bool>(), true);
        QCOMPARE(text(messages[2]["author_kind"]), QStringLiteral("support"));
    }
};

QTEST_GUILESS_MAIN(DeskAgentTest)
#include "DeskAgentTest.moc"
