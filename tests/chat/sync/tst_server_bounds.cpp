/*
 * Checks how far oversized server data gets, on two paths. Nesting, text lengths and attachment
 * counts are tested by calling BoundedJson, ServerObjects and ServerBounds directly on values
 * built here, while whole answers travel from a scripted LocalServer through ApiClient and
 * ChatApi. The builders at the top make small objects the decoders accept, and a test then
 * replaces one member or repeats the object many times, so a refusal has one possible cause.
 * Expected results differ by kind of data: some texts are shortened and others refuse their
 * object, and some lists lose their tail while others refuse the whole answer.
 */
#include "core/ApiClient.h"
#include "core/BoundedJson.h"
#include "core/ServerBounds.h"
#include "features/chat/api/ChatApi.h"
#include "features/chat/api/ServerObjects.h"
#include "support/Await.h"
#include "support/LocalServer.h"
#include "support/LogWatch.h"

#include <QTest>
#include <functional>
#include <map>

using Json = nlohmann::ordered_json;

namespace {

/// `levels` arrays inside each other.
QByteArray nested(int levels)
{
    // The brackets balance, so the result is valid JSON from one level up: nested(2) is "[[]]".
    return QByteArray(levels, '[') + QByteArray(levels, ']');
}

// Every message made here has server_seq 1 and only the id differs, so the entry counts expected
// further down hold only while the calls do not drop entries with an equal sequence number.
Json message(const std::string &id)
{
    return Json{{"id", id},
                {"author_kind", "support"},
                {"body", "Добрый день"},
                {"server_seq", 1},
                {"created_at", "2024-03-01T10:00:00Z"}};
}

Json attachment(const std::string &id)
{
    return Json{{"id", id},      {"name", "чек.pdf"},  {"mime", "application/pdf"},
                {"bytes", 1000}, {"kind", "document"}, {"status", "ready"}};
}

// Subject and resolution are left out; the text test adds them when a row names them.
Json ticket(const std::string &id)
{
    return Json{{"id", id},
                {"number", 7},
                {"status", "closed"},
                {"opened_at", "2024-03-01T10:00:00Z"},
                {"last_message_at", "2024-03-01T10:05:00Z"}};
}

// The number given by listOf lands in the code, since a quick message is built without an id.
Json quickMessage(const std::string &code)
{
    return Json{{"code", code}, {"title", "Не печатает чек"}, {"body", "Касса не печатает чек."}};
}

/// A list of `count` objects made by `make` from their number.
Json listOf(int count, const std::function<Json(const std::string &)> &make)
{
    // An explicit array, because a default Json is null and a count of 0 would then send null in
    // place of an empty list.
    Json list = Json::array();
    for (int i = 0; i < count; ++i)
        list.push_back(make("x-" + std::to_string(i)));
    return list;
}

// The caller owns the client. The tests declare it before the ChatApi that is built on it, so it
// is destroyed after that ChatApi.
std::unique_ptr<ApiClient> clientFor(const LocalServer &server)
{
    return std::make_unique<ApiClient>(
        ApiClient::Options{QUrl(server.url() + QStringLiteral("/api/v1")),
                           QStringLiteral("1.0.0+1"), 0.2},
        ApiClient::Hooks{});
}

// The letter is one UTF-16 unit but two bytes in UTF-8, so a bound measured in bytes would already
// fail the rows at the bound.
QString repeated(qsizetype length)
{
    return QString(length, u'ж');
}

/// What a server text became: kept whole, cut to its bound, or the object refused.
enum class Outcome
{
    kept,
    cut,
    refused,
};

} // namespace

// Lets Outcome be a column of the test tables. The macro specialises a Qt template, so it has to
// stand outside the anonymous namespace.
Q_DECLARE_METATYPE(Outcome)

/// What a broken or hostile server can send, bound by bound: nesting, the length of every text,
/// the number of entries in each answer. Each bound is fed at its limit and one beyond.
class ServerBoundsTest : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the first test, so logging is set up before a LogWatch counts lines.
    void initTestCase() { AppLog::init(); }

    void nestingIsMeasuredOnTheText_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("tooDeep");
        QTest::newRow("at the bound") << nested(64) << false;
        QTest::newRow("one beyond") << nested(65) << true;
        // The object is one level and the arrays inside it are 63, which makes exactly 64.
        QTest::newRow("objects count like arrays")
            << QByteArray("{\"a\":") + nested(63) + "}" << false;
        // The real depth is 1. The escaped quote in the middle must not end the string: a count
        // that took it for the end would meet 1000 opening braces after it.
        QTest::newRow("brackets inside strings do not count")
            << QByteArray("[\"") + QByteArray(1000, '[') + "\\\"" + QByteArray(1000, '{') + "\"]"
            << false;
        // The brackets are never closed, yet the expected refusal is the one for depth, not one
        // for bad syntax.
        QTest::newRow("not JSON, still measured") << QByteArray(100, '[') << true;
    }
    void nestingIsMeasuredOnTheText()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, tooDeep);
        const BoundedJson::Decoded decoded =
            BoundedJson::decode(std::string_view(text.constData(), size_t(text.size())));
        // Only the depth refusal is compared here, but the next check also demands a real value
        // from each row that is not too deep, so those rows must be valid JSON.
        QCOMPARE(decoded.refusal == BoundedJson::Refusal::tooDeep, tooDeep);
        // A refused text builds nothing.
        QCOMPARE(decoded.value.is_discarded(), tooDeep);
    }

    // A few hundred kilobytes of brackets parse fine, but every copy of the value recursed once
    // per level: the error path, a list answer and the error's details all copied it.
    void deepAnswersAreRefusedBeforeAnyCopy_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        // Three objects surround the arrays, 200,003 levels in all, and each one is closed, so
        // depth is the only thing wrong with the text.
        QTest::newRow("error answer")
            << 500
            << QByteArray("{\"error\":{\"code\":\"x\",\"details\":{\"a\":") + nested(200'000) +
                   "}}}";
        QTest::newRow("list answer") << 200 << QByteArray("{\"data\":") + nested(200'000) + "}";
    }
    void deepAnswersAreRefusedBeforeAnyCopy()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        LocalServer server(
            [&](const LocalServer::Request &) { return LocalServer::answer(status, body); });
        auto client = clientFor(server);
        ChatApi api(*client);
        LogWatch log;
        try {
            // Has to throw for both rows, including the one with status 200.
            await(api.newMessages(std::nullopt));
            QFAIL("the answer was taken");
        } catch (const RequestError &error) {
            // The refusal keeps the status the server sent, so a refused 200 arrives as a
            // RequestError carrying 200, and the user's message is the general one for a failed
            // request.
            QCOMPARE(error.statusCode(), std::optional<int>(status));
            QCOMPARE(error.appException()->message(), AppException::requestFailedText);
        }
        // Exactly one warning per refused answer, naming the status and the limit of 64.
        QCOMPARE(log.count(QStringLiteral("WARN [http] GET /api/v1/messages: ответ %1 отклонён, "
                                          "вложенность глубже 64 уровней")
                               .arg(status)),
                 1);
    }

    void textsAreCutToTheirBound_data()
    {
        QTest::addColumn<QString>("object");
        QTest::addColumn<QString>("member");
        QTest::addColumn<qsizetype>("length");
        QTest::addColumn<Outcome>("outcome");
        // Texts for people to read: one unit too many shortens them, and the object around them
        // survives.
        const struct
        {
            const char *object;
            const char *member;
            qsizetype bound;
        } texts[] = {
            {"message", "body", ServerBounds::longestBody},
            {"message", "author_name", ServerBounds::longestName},
            {"attachment", "name", ServerBounds::longestName},
            {"ticket", "subject", ServerBounds::longestTitle},
            {"ticket", "resolution", ServerBounds::longestNote},
            {"quick", "title", ServerBounds::longestTitle},
            {"quick", "body", ServerBounds::longestBody},
        };
        for (const auto &text : texts) {
            QTest::addRow("%s.%s at the bound", text.object, text.member)
                << text.object << text.member << text.bound << Outcome::kept;
            QTest::addRow("%s.%s one beyond", text.object, text.member)
                << text.object << text.member << text.bound + 1 << Outcome::cut;
        }
        // Identifiers and kinds are refused, not shortened: a cut id is a different id, and two
        // long ones could become equal.
        const qsizetype word = ServerBounds::longestWord;
        const struct
        {
            const char *object;
            const char *member;
            qsizetype bound;
        } words[] = {
            {"message", "id", word},
            {"message", "client_message_id", word},
            {"message", "ticket_id", word},
            {"message", "author_kind", word},
            {"message", "system_type", word},
            {"attachment", "id", word},
            {"attachment", "mime", ServerBounds::longestMediaType},
            {"attachment", "kind", word},
            {"ticket", "id", word},
            {"ticket", "status", word},
            {"quick", "code", word},
        };
        for (const auto &w : words) {
            QTest::addRow("%s.%s at the bound", w.object, w.member)
                << w.object << w.member << w.bound << Outcome::kept;
            QTest::addRow("%s.%s one beyond", w.object, w.member)
                << w.object << w.member << w.bound + 1 << Outcome::refused;
        }
    }
    void textsAreCutToTheirBound()
    {
        QFETCH(QString, object);
        QFETCH(QString, member);
        QFETCH(qsizetype, length);
        QFETCH(Outcome, outcome);
        const QString text = repeated(length);
        // Starts from an object that decodes, then overwrites the member under test, or adds it
        // where the builder leaves it out.
        Json input = object == u"message"      ? message("m-1")
                     : object == u"attachment" ? attachment("a-1")
                     : object == u"ticket"     ? ticket("t-1")
                                               : quickMessage("printer");
        input[member.toStdString()] = text.toStdString();

        const std::string name = member.toStdString();
        // Decoding is put off until the call, so that a throw happens inside the check that
        // expects it. A new row in the table needs its member handled here too: the map lookups
        // throw on an unknown name, while the ticket and quick message branches fall through to
        // resolution and code.
        std::function<QString()> decoded;
        if (object == u"message") {
            decoded = [&] {
                const ServerMessage m = ServerObjects::message(input);
                const MessagePatch &r = m.row;
                const std::map<std::string, Column<std::optional<QString>>> nullable{
                    {"body", r.body},
                    {"author_name", r.authorName},
                    {"client_message_id", r.clientMessageId},
                    {"ticket_id", r.ticketId},
                    {"system_type", r.systemType}};
                if (name == "id")
                    return m.id;
                if (name == "author_kind")
                    return r.authorKind.value();
                // The column's content is itself optional; a null turns into an empty string,
                // which then fails the comparison with the text that was sent.
                return nullable.at(name).value().value_or(QString());
            };
        } else if (object == u"attachment") {
            decoded = [&] {
                const AttachmentPatch a = ServerObjects::attachment(input);
                const std::map<std::string, Column<QString>> columns{
                    {"name", a.name}, {"id", a.id}, {"mime", a.mime}, {"kind", a.kind}};
                return columns.at(name).value();
            };
        } else if (object == u"ticket") {
            decoded = [&] {
                const TicketPatch t = ServerObjects::ticket(input);
                if (name == "id")
                    return t.id.value();
                if (name == "status")
                    return t.status.value();
                return (name == "subject" ? t.subject : t.resolution).value().value_or(QString());
            };
        } else {
            decoded = [&] {
                const QuickMessage q = ServerObjects::quickMessage(input);
                return name == "title" ? q.title : name == "body" ? q.body : q.code;
            };
        }

        // Must return here, since the lines below decode again and would throw outside any check.
        if (outcome == Outcome::refused) {
            QVERIFY_THROWS_EXCEPTION(ServerDataError, decoded());
            return;
        }
        const QString stored = decoded();
        if (outcome == Outcome::kept) {
            QCOMPARE(stored, text);
        } else {
            // The length sent is one over the bound, so length - 1 is the bound itself. The
            // ellipsis counts towards it: with a bound of 10, 11 letters are sent and 9 letters
            // plus the ellipsis are stored.
            QCOMPARE(stored.size(), length - 1);
            QCOMPARE(stored, text.left(length - 2) + QChar(0x2026));
        }
    }

    void aCutNeverSplitsACharacter()
    {
        const QString emoji = QString::fromUtf8("😀");
        // Each emoji takes two UTF-16 units, so the text is two units over the bound.
        const QString text = QString(ServerBounds::longestName - 2, u'a') + emoji + emoji;
        const QString cut = ServerBounds::cut(text, ServerBounds::longestName);
        // One unit is free between the letters and the ellipsis, enough for only half of the first
        // emoji. The whole emoji is dropped, and the result is one unit shorter than the bound.
        QCOMPARE(cut, QString(ServerBounds::longestName - 2, u'a') + QChar(0x2026));
    }

    void attachmentsOfAMessageAreBounded()
    {
        // One attachment too many does not refuse the message; both counts end with the same
        // number kept.
        for (const int count : {ServerBounds::attachmentsKept, ServerBounds::attachmentsKept + 1}) {
            Json input = message("m-1");
            input["attachments"] = listOf(count, attachment);
            const ServerMessage decoded = ServerObjects::message(input);
            QCOMPARE(int(decoded.attachments.size()), ServerBounds::attachmentsKept);
            // Numbering starts at 0, so this id as the last one shows that the surplus was taken
            // from the end.
            QCOMPARE(decoded.attachments.back().id,
                     QStringLiteral("x-%1").arg(ServerBounds::attachmentsKept - 1));
        }
    }

    void entriesPerAnswerAreBounded_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<int>("count");
        // Kept entries, or -1: the answer is refused as wrong-shaped.
        QTest::addColumn<int>("kept");
        // Pages may exceed the size asked for by what pageSlack allows. The rows take their limits
        // from it, so they follow a change of page size.
        const int newPage = ServerBounds::pageSlack(ChatApi::newPageSize);
        const int changePage = ServerBounds::pageSlack(ChatApi::changePageSize);
        const int olderPage = ServerBounds::pageSlack(ChatApi::olderPageSize);
        QTest::newRow("new messages, a little over the limit") << "new" << newPage << newPage;
        QTest::newRow("new messages, beyond") << "new" << newPage + 1 << -1;
        QTest::newRow("changes, a little over the limit") << "changes" << changePage << changePage;
        QTest::newRow("changes, beyond") << "changes" << changePage + 1 << -1;
        QTest::newRow("older, a little over the limit") << "older" << olderPage << olderPage;
        QTest::newRow("older, beyond") << "older" << olderPage + 1 << -1;
        QTest::newRow("ticket thread at the bound")
            << "thread" << ServerBounds::threadMessagesKept << ServerBounds::threadMessagesKept;
        QTest::newRow("ticket thread, beyond")
            << "thread" << ServerBounds::threadMessagesKept + 1 << -1;
        // Tickets and quick messages beyond the bound lose their tail, unlike the pages and the
        // thread above, where one entry too many refuses the answer.
        QTest::newRow("tickets at the bound")
            << "tickets" << ServerBounds::ticketsKept << ServerBounds::ticketsKept;
        QTest::newRow("tickets, beyond: the first are kept")
            << "tickets" << ServerBounds::ticketsKept + 1 << ServerBounds::ticketsKept;
        QTest::newRow("quick messages at the bound")
            << "quick" << ServerBounds::quickMessagesKept << ServerBounds::quickMessagesKept;
        QTest::newRow("quick messages, beyond: the first are kept")
            << "quick" << ServerBounds::quickMessagesKept + 1 << ServerBounds::quickMessagesKept;
    }
    void entriesPerAnswerAreBounded()
    {
        QFETCH(QString, call);
        QFETCH(int, count);
        QFETCH(int, kept);
        const bool tickets = call == u"tickets";
        const bool quick = call == u"quick";
        const Json list = listOf(count, tickets ? ticket : quick ? quickMessage : message);
        const QByteArray body = QByteArray::fromStdString(Json{{"data", list}}.dump());
        // The same body answers any request, so the arguments 5 and "t-1" below do not affect
        // which entries come back.
        LocalServer server(
            [&](const LocalServer::Request &) { return LocalServer::answer(200, body); });
        auto client = clientFor(server);
        ChatApi api(*client);
        // A lambda, so that the request runs inside the check and its exception can be caught
        // there.
        auto size = [&]() -> int {
            if (call == u"new")
                return int(await(api.newMessages(5)).size());
            if (call == u"changes")
                return int(await(api.changes(5)).changes.size());
            if (call == u"older")
                return int(await(api.olderMessages(5)).size());
            if (call == u"thread")
                return int(await(api.ticketMessages(QStringLiteral("t-1"))).size());
            if (tickets)
                return int(await(api.tickets()).size());
            return int(await(api.quickMessages()).size());
        };
        if (kept < 0) {
            QVERIFY_THROWS_EXCEPTION(ServerDataError, size());
        } else {
            QCOMPARE(size(), kept);
        }
    }
};

// Runs the tests under a QCoreApplication without a GUI. The include after it brings in the moc
// output that a Q_OBJECT class defined in a source file needs.
QTEST_GUILESS_MAIN(ServerBoundsTest)
#include "tst_server_bounds.moc"
