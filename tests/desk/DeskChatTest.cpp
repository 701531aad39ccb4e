/*
 * Drives a running desk from both sides, as a register over the client API and as support through
 * admin calls, and checks that each side reads back what the other did. Tests start from
 * signedIn(), which supplies a desk, a client holding a token and the terminal id. Apart from the
 * table of bad input, a test has a desk to itself and can expect exact sequence numbers. Within a
 * test the order of calls matters, because later numbers and counts include the earlier messages.
 */
#include "DeskFixture.h"
#include "DeskHttp.h"

#include <QBuffer>
#include <QImage>
#include <QTest>

using Json = nlohmann::ordered_json;

/// Messages, paging, the change feed, tickets, uploads and downloads, as the client sees them.
class DeskChatTest : public QObject
{
    Q_OBJECT

private:
    // The client is declared after the desk, so it is destroyed first, while the desk still
    // exists. It is held by pointer because DeskHttp contains a QNetworkAccessManager, which can't
    // be copied or moved, and this struct is returned by value.
    struct Signed
    {
        std::unique_ptr<DeskFixture> desk;
        std::unique_ptr<DeskHttp> http;
        QString terminalId;
    };

    // Skips pairing: the admin call creates the terminal and returns its token at once, and the
    // client sends that as its bearer from then on.
    static Signed signedIn()
    {
        Signed s;
        s.desk = std::make_unique<DeskFixture>();
        const Json made = s.desk->admin("POST", "/admin/terminals", Json{{"name", "Касса 1"}});
        s.http = std::make_unique<DeskHttp>(s.desk->baseUrl());
        s.http->setBearer(QByteArray::fromStdString(made["token"].get<std::string>()));
        s.terminalId = text(made["terminal"]["id"]);
        return s;
    }

    // Returns the parsed body alone, so the status is lost. Tests that must tell 201 from 200 call
    // DeskHttp::post() themselves.
    static Json post(DeskHttp &http, const char *clientId, const char *body)
    {
        return http.post("/messages", Json{{"client_message_id", clientId}, {"body", body}}).body;
    }

private slots:
    void postingIsIdempotentAndOpensATicket()
    {
        Signed s = signedIn();
        const auto first = s.http->post(
            "/messages", Json{{"client_message_id", "c-1"}, {"body", "Не печатает чек"}});
        QCOMPARE(first.status, 201);
        // These refer into first, which stays alive and unchanged to the end of the test, so later
        // replies can be compared with them.
        const Json &message = first.body["data"]["message"];
        const Json &ticket = first.body["data"]["ticket"];
        QCOMPARE(text(message["client_message_id"]), QStringLiteral("c-1"));
        QCOMPARE(text(message["author_kind"]), QStringLiteral("terminal"));
        QCOMPARE(message["server_seq"].get<int>(), 1);
        QCOMPARE(message["read"].get<bool>(), false);
        QVERIFY(message["attachments"].is_array());
        QVERIFY(text(message["created_at"]).endsWith('Z'));
        QCOMPARE(text(ticket["status"]), QStringLiteral("open"));
        QCOMPARE(text(message["ticket_id"]), text(ticket["id"]));

        // The same client_message_id makes this a retry: it gets 200 instead of 201 and the id of
        // the stored message. A second copy would also raise the thread count at the end from 3 to
        // 4.
        const auto again = s.http->post(
            "/messages", Json{{"client_message_id", "c-1"}, {"body", "Не печатает чек"}});
        QCOMPARE(again.status, 200);
        QCOMPARE(text(again.body["data"]["message"]["id"]), text(message["id"]));

        // While the ticket is open a new message joins it, so the list still holds one ticket.
        const Json second = post(*s.http, "c-2", "И ещё");
        QCOMPARE(text(second["data"]["ticket"]["id"]), text(ticket["id"]));
        QCOMPARE(s.http->get("/tickets").body["data"].size(), 1u);

        const Json closed = s.desk->admin("POST", "/admin/tickets/" + text(ticket["id"]) + "/close",
                                          Json{{"resolution", "Заменили картридж"}});
        QCOMPARE(text(closed["status"]), QStringLiteral("closed"));
        // A closed ticket is not reopened by a new message. This one gets a ticket with another
        // id, which is why c-3 is missing from the thread read below.
        const Json afterClose = post(*s.http, "c-3", "Снова не печатает");
        QVERIFY(text(afterClose["data"]["ticket"]["id"]) != text(ticket["id"]));

        const Json thread =
            s.http->get("/tickets/" + text(ticket["id"]) + "/messages").body["data"];
        QCOMPARE(thread.size(), 3u); // two messages and the closing note
        QCOMPARE(text(thread[2]["system_type"]), QStringLiteral("ticket_closed"));
        QCOMPARE(text(thread[2]["author_kind"]), QStringLiteral("system"));
    }

    void pagingAndTheChangeFeed()
    {
        Signed s = signedIn();
        // The five messages get server_seq 1 to 5, and the ranges below are worked out from these
        // numbers.
        for (int i = 1; i <= 5; ++i)
            post(*s.http, qPrintable(QStringLiteral("c-%1").arg(i)), "текст");

        // Without a cursor the page holds the newest messages, oldest of them first: limit 2 gives
        // 4 and 5, and has_more tells of 1 to 3.
        auto answer = s.http->get("/messages?limit=2");
        QCOMPARE(answer.body["data"][0]["server_seq"].get<int>(), 4);
        QCOMPARE(answer.body["meta"]["has_more"].get<bool>(), true);
        answer = s.http->get("/messages?after=3&limit=100");
        QCOMPARE(answer.body["data"].size(), 2u);
        QCOMPARE(answer.body["meta"]["has_more"].get<bool>(), false);
        // The cursor's own number is excluded and the nearest older messages are taken: before 4
        // with limit 2 gives 2 and 3, not 1 and 2. Message 1 is left over, so has_more is true.
        answer = s.http->get("/messages?before=4&limit=2");
        QCOMPARE(answer.body["data"][0]["server_seq"].get<int>(), 2);
        QCOMPARE(answer.body["data"][1]["server_seq"].get<int>(), 3);
        QCOMPARE(answer.body["meta"]["has_more"].get<bool>(), true);
        QCOMPARE(s.http->get("/messages?before=1").body["data"].size(), 0u);

        // server_seq fixes a message's place, while change_seq moves when the message changes. The
        // last entry of the feed carries the highest one, so it serves as the cursor, and asking
        // after it gives nothing until something changes.
        answer = s.http->get("/messages?changed_after=0&limit=100");
        const qint64 cursor = answer.body["data"].back()["change_seq"].get<qint64>();
        QCOMPARE(
            s.http->get("/messages?changed_after=" + QString::number(cursor)).body["data"].size(),
            0u);

        // Support answers, reads, edits and deletes: each change shows up after the cursor.
        const Json reply = s.desk->admin("POST", "/admin/terminals/" + s.terminalId + "/messages",
                                         Json{{"body", "Здравствуйте!"}});
        const QString replyId = text(reply["message"]["id"]);
        QCOMPARE(text(reply["message"]["author_kind"]), QStringLiteral("support"));
        s.desk->admin("POST", "/admin/terminals/" + s.terminalId + "/read", Json{{"up_to_seq", 2}});
        s.desk->admin("PATCH", "/admin/messages/" + replyId, Json{{"body", "Добрый день!"}});
        // A message appears once, placed by its latest change. The reply was created before the
        // reads but edited after them, so the feed holds 1, 2 and 6: three entries for four
        // changes.
        const Json changes =
            s.http->get("/messages?changed_after=" + QString::number(cursor)).body["data"];
        QCOMPARE(changes.size(), 3u); // the reply, then messages 1 and 2 read
        QCOMPARE(changes[0]["read"].get<bool>(), true);
        QCOMPARE(changes[2]["server_seq"].get<int>(), 6);
        QCOMPARE(text(changes[2]["body"]), QStringLiteral("Добрый день!"));
        QVERIFY(changes[2]["edited_at"].is_string());

        // Deleting keeps the message under its number 6 and empties its body, so a client that
        // already shows it can learn that it is gone.
        s.desk->admin("DELETE", "/admin/messages/" + replyId);
        const Json last = s.http->get("/messages?after=5").body["data"][0];
        QCOMPARE(last["deleted"].get<bool>(), true);
        QVERIFY(last["body"].is_null());

        // Here the register reads what support wrote. The admin call above went the other way and
        // marked the register's own messages.
        const auto read = s.http->post("/messages/read", Json{{"up_to_seq", 6}});
        QCOMPARE(read.status, 200);
        QCOMPARE(s.http->get("/messages?after=5").body["data"][0]["read"].get<bool>(), true);
    }

    void bulkMessagesArriveInOrderOrNotAtAll()
    {
        Signed s = signedIn();
        const QString path = "/admin/terminals/" + s.terminalId + "/messages/bulk";
        const Json file{{"name", "z.txt"}, {"mime", "text/plain"}, {"content_base64", "eg=="}};
        // The three entries differ on purpose: plain text, a file without a body, and text with an
        // author name.
        Json messages = Json::array();
        messages.push_back(Json{{"body", "Первый"}});
        messages.push_back(Json{{"files", Json::array({file})}});
        messages.push_back(Json{{"body", "Третий"}, {"author_name", "Олег"}});
        const Json made = s.desk->admin("POST", path, Json{{"messages", messages}});
        QCOMPARE(made["created"].get<int>(), 3);
        const Json stored = s.http->get("/messages?after=0").body["data"];
        QCOMPARE(stored.size(), 3u);
        for (int i = 0; i < 3; ++i) {
            // The ids come back in the order of the request, and the sequence numbers follow that
            // order without gaps.
            QCOMPARE(text(stored[i]["id"]), text(made["ids"][i]));
            QCOMPARE(stored[i]["server_seq"].get<int>(), i + 1);
            QCOMPARE(text(stored[i]["author_kind"]), QStringLiteral("support"));
        }
        QCOMPARE(text(stored[1]["attachments"][0]["name"]), QStringLiteral("z.txt"));
        QCOMPARE(text(stored[2]["author_name"]), QStringLiteral("Олег"));

        // One empty entry refuses the whole call: the good one before it is not stored either.
        Json partly = Json::array();
        partly.push_back(Json{{"body", "Четвёртый"}});
        // A body of a single space counts as empty. admin() reports the refusal by throwing.
        partly.push_back(Json{{"body", " "}});
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 s.desk->admin("POST", path, Json{{"messages", partly}}));
        QCOMPARE(s.http->get("/messages?after=0").body["data"].size(), 3u);
    }

    void uploadRoundTrip()
    {
        Signed s = signedIn();
        // Wider than the 480 pixels expected of the preview, so an unscaled copy would fail the
        // width check at the end.
        QImage picture(900, 300, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");

        // The size announced here is binding: the PUT that follows must bring exactly this many
        // bytes.
        const auto announced = s.http->post(
            "/uploads",
            Json{{"filename", "screen.png"}, {"mime", "image/png"}, {"bytes", png.size()}});
        QCOMPARE(announced.status, 201);
        const Json upload = announced.body["data"];
        const QString url = text(upload["url"]);
        QVERIFY(url.startsWith(s.desk->baseUrl() + "/storage/"));
        QCOMPARE(text(upload["headers"]["Content-Type"]), QStringLiteral("image/png"));

        // This client has no bearer, so the signature in the URL is all that authorises its
        // storage requests.
        DeskHttp storage(s.desk->baseUrl());
        // Ten bytes are too few, two extra are too many, and a 0 put in front of the signature
        // makes it wrong. None of these refusals may use up the upload, since the same URL takes
        // the whole picture below.
        QCOMPARE(storage.send("PUT", url, png.left(10)).errorCode(), "upload_size_mismatch");
        QCOMPARE(storage.send("PUT", url, png + "xx").errorCode(), "upload_too_large");
        QCOMPARE(
            storage.send("PUT", QString(url).replace("signature=", "signature=0"), png).errorCode(),
            "invalid_signature");
        // The upload is announced but its bytes have not arrived, so the message is refused. The
        // refusal must not claim c-1 either: the same id gets 201 below, as a new message does,
        // and not the 200 of a retry.
        const Json early = s.http
                               ->post("/messages", Json{{"client_message_id", "c-1"},
                                                        {"upload_ids", {upload["upload_id"]}}})
                               .body;
        QCOMPARE(text(early["error"]["code"]), QStringLiteral("upload_incomplete"));
        QCOMPARE(storage.send("PUT", url, png, {{"Content-Type", "image/png"}}).status, 201);

        const auto sent = s.http->post(
            "/messages", Json{{"client_message_id", "c-1"}, {"upload_ids", {upload["upload_id"]}}});
        QCOMPARE(sent.status, 201);
        const Json attachment = sent.body["data"]["message"]["attachments"][0];
        QCOMPARE(text(attachment["id"]), text(upload["upload_id"]));
        QCOMPARE(text(attachment["kind"]), QStringLiteral("image"));
        QCOMPARE(text(attachment["status"]), QStringLiteral("uploaded"));
        QCOMPARE(attachment["bytes"].get<qint64>(), png.size());
        QVERIFY(sent.body["data"]["message"]["body"].is_null());
        // One successful PUT closes the URL, so the stored file can't be replaced through it.
        QCOMPARE(storage.send("PUT", url, png).errorCode(), "upload_already_used");

        // Until this call the attachment was only "uploaded". Its width and preview are checked on
        // the answer that makes it ready.
        const Json ready =
            s.desk->admin("POST", "/admin/attachments/" + text(attachment["id"]) + "/ready");
        QCOMPARE(ready["attachment"]["width"].get<int>(), 900);
        QCOMPARE(ready["attachment"]["has_preview"].get<bool>(), true);

        const auto link = s.http->get("/attachments/" + text(attachment["id"]) + "/url");
        const auto file = storage.get(text(link.body["data"]["url"]));
        QCOMPARE(file.status, 200);
        QCOMPARE(file.raw, png);
        const auto previewLink =
            s.http->get("/attachments/" + text(attachment["id"]) + "/url?preview=true");
        const QImage preview =
            QImage::fromData(storage.get(text(previewLink.body["data"]["url"])).raw);
        QCOMPARE(preview.width(), 480);
        QCOMPARE(storage.get(text(link.body["data"]["url"]) + "0").errorCode(),
                 "invalid_signature");
    }

    void badInputGetsAnErrorBody_data()
    {
        // A row is a request and the status it must get. Values that are readable but unacceptable
        // give 422, and unknown things named in the path give 404. An unknown upload id stands in
        // the body, so it gives 422.
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");

        QTest::newRow("after not a number")
            << QByteArray("GET") << "/messages?after=abc" << QByteArray() << 422;
        // Either cursor would do alone; it is the pair that is refused.
        QTest::newRow("two cursors")
            << QByteArray("GET") << "/messages?after=1&before=5" << QByteArray() << 422;
        // A limit above the maximum is refused, not quietly lowered.
        QTest::newRow("limit too big")
            << QByteArray("GET") << "/messages?limit=100000" << QByteArray() << 422;
        QTest::newRow("empty message") << QByteArray("POST") << "/messages"
                                       << QByteArray(R"({"client_message_id":"x"})") << 422;
        QTest::newRow("body of wrong type")
            << QByteArray("POST") << "/messages"
            << QByteArray(R"({"client_message_id":"x","body":5})") << 422;
        QTest::newRow("unknown upload")
            << QByteArray("POST") << "/messages"
            << QByteArray(R"({"client_message_id":"x","upload_ids":["upl_x"]})") << 422;
        QTest::newRow("read without number")
            << QByteArray("POST") << "/messages/read" << QByteArray(R"({"up_to_seq":"7"})") << 422;
        QTest::newRow("unknown ticket")
            << QByteArray("GET") << "/tickets/tkt_0/messages" << QByteArray() << 404;
        QTest::newRow("negative size")
            << QByteArray("POST") << "/uploads"
            << QByteArray(R"({"filename":"a","mime":"a/b","bytes":-1})") << 422;
        QTest::newRow("oversized upload")
            << QByteArray("POST") << "/uploads"
            << QByteArray(R"({"filename":"a","mime":"a/b","bytes":999999999999})") << 413;
        QTest::newRow("unknown attachment")
            << QByteArray("GET") << "/attachments/att_x/url" << QByteArray() << 404;
        QTest::newRow("channel of another terminal")
            << QByteArray("POST") << "/broadcasting/auth"
            << QByteArray(R"({"socket_id":"1.2","channel_name":"private-terminal.trm_999"})")
            << 403;
        QTest::newRow("bad socket id")
            << QByteArray("POST") << "/broadcasting/auth"
            << QByteArray(R"({"socket_id":"abc","channel_name":"private-terminal.trm_1"})") << 422;
    }

    void badInputGetsAnErrorBody()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        // Static, so one desk and one terminal serve all the rows instead of being set up for
        // each. No row may therefore depend on a fresh desk.
        static Signed s = signedIn();
        const auto answer = s.http->send(method, path, body);
        QCOMPARE(answer.status, status);
        QVERIFY2(!answer.errorCode().empty(), answer.raw.constData());
    }
};

// QImage works without a GUI application, and the core application is enough for the event loop
// that DeskHttp waits in.
QTEST_GUILESS_MAIN(DeskChatTest)
#include "DeskChatTest.moc"
