/*
 * Checks how a pushed event's name and JSON payload are decoded into one of the Pushed event
 * types. Each table row gives a name, a payload and an expected line of text; the test parses the
 * payload, decodes it and turns the result into such a line. Comparing text lets one table cover
 * event types with different fields, and a failure prints both sides readably. The rows also fix
 * how bad input is treated: some faults spoil the whole event, others only one part of it.
 */
#include "core/Overloaded.h"
#include "features/chat/api/PushedEvent.h"

#include <QTest>

using Json = nlohmann::ordered_json;

namespace {

// These fragments are UTF-8 bytes with Cyrillic text, so they go through QString::fromUtf8 before
// being placed in a payload. Their ids, m-1, t-1 and a-1, are what the expected lines look for.
const char *const message = R"({"id":"m-1","author_kind":"support","body":"Здравствуйте",
    "server_seq":5,"created_at":"2024-03-01T10:00:00Z"})";
const char *const ticket = R"({"id":"t-1","number":7,"status":"open",
    "opened_at":"2024-03-01T10:00:00Z","last_message_at":"2024-03-01T10:00:00Z"})";
const char *const attachment =
    R"({"id":"a-1","name":"чек.png","mime":"image/png","bytes":10,"kind":"image","status":"ready"})";

// Adds the outer braces, so a row lists only the members: "by":"support" becomes {"by":"support"}.
QString payload(const QString &members)
{
    return QStringLiteral("{") + members + QStringLiteral("}");
}

/// What a test can compare: the kind of event and what it carries that decides its effect.
QString summary(const Pushed::Event &event)
{
    // std::visit needs a handler for each event type and the same return type from all of them. A
    // new event type without a lambda here stops the build, so it cannot go untested unnoticed.
    return std::visit(
        Overloaded{
            [](const Pushed::MessageCreated &e) {
                // The ticket is a result of its own inside the event: when it is bad, the message
                // next to it is still usable. The two-argument arg() fills both places in one
                // pass, so a percent sign in an id is not taken for a placeholder.
                return QStringLiteral("MessageCreated %1, ticket %2")
                    .arg(e.message.id,
                         e.ticket.ok() ? e.ticket.value().id.value() : QStringLiteral("bad"));
            },
            [](const Pushed::MessageUpdated &e) {
                // A missing sequence number is printed as -1. The message part is reduced to ok or
                // bad because the event is delivered either way.
                return QStringLiteral("MessageUpdated %1 seq %2, message %3")
                    .arg(e.change.id)
                    .arg(e.change.serverSeq.value_or(-1))
                    .arg(e.change.message.ok() ? QStringLiteral("ok") : QStringLiteral("bad"));
            },
            [](const Pushed::MessageRead &e) {
                return QStringLiteral("MessageRead %1").arg(e.upToSeq);
            },
            [](const Pushed::TicketCreated &e) {
                return QStringLiteral("TicketCreated ") + e.ticket.id.value();
            },
            [](const Pushed::TicketStatusChanged &e) {
                return QStringLiteral("TicketStatusChanged ") + e.ticket.id.value();
            },
            [](const Pushed::AttachmentReady &e) {
                return QStringLiteral("AttachmentReady %1 of %2")
                    .arg(e.attachment.id.value(), e.messageId);
            },
            [](const Pushed::SupportTyping &) { return QStringLiteral("SupportTyping"); },
            [](const Pushed::SettingsChanged &) { return QStringLiteral("SettingsChanged"); },
            [](const Pushed::TerminalUnpaired &) { return QStringLiteral("TerminalUnpaired"); },
            [](const Pushed::Ignored &e) { return QStringLiteral("Ignored ") + e.name; },
            [](const Pushed::Malformed &e) {
                // The error text is part of the comparison, so rewording a decoder message means
                // changing the rows below.
                return QStringLiteral("Malformed %1: %2").arg(e.name, e.error.message());
            },
        },
        event);
}

} // namespace

/// How a pushed event's name and payload become the value the bridge and the store act on.
class PushedEventsTest : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls this before decode() and then runs decode() once for each row.
    void decode_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("payload");
        QTest::addColumn<QString>("expected");
        const QString m = QString::fromUtf8(message);
        const QString t = QString::fromUtf8(ticket);
        QTest::newRow("new message")
            << "MessageCreated" << payload(QStringLiteral(R"("message":%1,"ticket":%2)").arg(m, t))
            << "MessageCreated m-1, ticket t-1";
        // The message is still stored; only storing the ticket fails.
        QTest::newRow("new message without its ticket")
            << "MessageCreated" << payload(QStringLiteral(R"("message":%1)").arg(m))
            << "MessageCreated m-1, ticket bad";
        // Here the ticket is fine and the message is not, and the whole event is refused. The row
        // above shows the opposite case, where the event survives.
        QTest::newRow("new message of the wrong shape")
            << "MessageCreated"
            << payload(QStringLiteral(R"("message":{"id":42},"ticket":%1)").arg(t))
            << "Malformed MessageCreated: Сервер прислал сообщение в неверном виде: «id» должно "
               "быть строкой";
        // Whether the message's shape matters is decided once the store says it holds it.
        QTest::newRow("edit whose message is of the wrong shape")
            << "MessageUpdated" << payload(R"("message":{"id":"m-9","server_seq":9,"body":7})")
            << "MessageUpdated m-9 seq 9, message bad";
        // Without an id there is no telling which message was edited, so this is malformed, unlike
        // the row above, where the id and number are readable and only the body is wrong.
        QTest::newRow("edit without an id")
            << "MessageUpdated" << payload(R"("message":{"id":null})")
            << "Malformed MessageUpdated: Сервер прислал изменение в неверном виде: «id» должно "
               "быть строкой";
        QTest::newRow("read by support")
            << "MessageRead" << payload(R"("by":"support","up_to_seq":42)") << "MessageRead 42";
        // The reader is looked at before the number: "x" would be an error for support, but for
        // the terminal the event is dropped before it is read.
        QTest::newRow("read by the terminal, number not checked")
            << "MessageRead" << payload(R"("by":"terminal","up_to_seq":"x")")
            << "Ignored MessageRead";
        QTest::newRow("read by support up to a fraction")
            << "MessageRead" << payload(R"("by":"support","up_to_seq":4.5)")
            << "Malformed MessageRead: Сервер прислал событие MessageRead в неверном виде: "
               "«up_to_seq» должно быть целым числом";
        // Gets a different error from the row above: 4.5 is a number but not a whole one, while a
        // missing value is not a number at all.
        QTest::newRow("read by support up to nothing")
            << "MessageRead" << payload(R"("by":"support")")
            << "Malformed MessageRead: Сервер прислал событие MessageRead в неверном виде: "
               "«up_to_seq» должно быть числом";
        QTest::newRow("ticket opened")
            << "TicketCreated" << payload(QStringLiteral(R"("ticket":%1)").arg(t))
            << "TicketCreated t-1";
        // The payload is the same as for an opened ticket, so the event's name alone decides the
        // type.
        QTest::newRow("ticket closed")
            << "TicketStatusChanged" << payload(QStringLiteral(R"("ticket":%1)").arg(t))
            << "TicketStatusChanged t-1";
        QTest::newRow("file processed")
            << "AttachmentReady"
            << payload(QStringLiteral(R"("message_id":"m-1","attachment":%1)")
                           .arg(QString::fromUtf8(attachment)))
            << "AttachmentReady a-1 of m-1";
        // The attachment itself is valid, but the numeric message_id does not name its message, so
        // the event cannot be used.
        QTest::newRow("file processed, owner unnamed")
            << "AttachmentReady"
            << payload(QStringLiteral(R"("message_id":5,"attachment":%1)")
                           .arg(QString::fromUtf8(attachment)))
            << "Malformed AttachmentReady: Сервер прислал событие AttachmentReady в неверном "
               "виде: «message_id» должно быть строкой";
        // The payload's name does not appear in the expected line, so this row checks only the
        // type.
        QTest::newRow("support types")
            << "client-typing" << payload(R"("name":"Анна")") << "SupportTyping";
        QTest::newRow("settings") << "SettingsChanged" << payload("") << "SettingsChanged";
        QTest::newRow("unpaired") << "TerminalUnpaired" << payload("") << "TerminalUnpaired";
        // The payload would be valid for a new message, yet an unknown name is ignored without an
        // error and the name is kept.
        QTest::newRow("unknown name")
            << "SomethingElse" << payload(QStringLiteral(R"("message":%1)").arg(m))
            << "Ignored SomethingElse";
        // Differs from a known name only in letter case.
        QTest::newRow("names are compared whole")
            << "messagecreated" << payload(QStringLiteral(R"("message":%1)").arg(m))
            << "Ignored messagecreated";
    }

    void decode()
    {
        // QFETCH declares a local variable named after its column. From here on payload means the
        // row's text and hides the helper function of that name.
        QFETCH(QString, name);
        QFETCH(QString, payload);
        QFETCH(QString, expected);
        // toStdString() gives UTF-8, which the JSON parser expects. Text that is not JSON would
        // throw here, before decode() is reached, so rows can only test well-formed JSON of a
        // wrong shape.
        QCOMPARE(summary(Pushed::decode(name, Json::parse(payload.toStdString()))), expected);
    }
};

// Q_OBJECT in a .cpp needs the moc output included after the class.
QTEST_MAIN(PushedEventsTest)
#include "tst_pushed_events.moc"
