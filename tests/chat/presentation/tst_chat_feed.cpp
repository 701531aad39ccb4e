// The feed's pure parts: entries, label and time texts, links, clipboard files, attachment groups,
// and the row-by-row updates of the feed model.
// moc cannot read <concepts>, which the row headers use; the test class needs none of them.
#ifndef Q_MOC_RUN
#include "features/chat/domain/ChatEntry.h"
#include "features/chat/presentation/attachments/AttachmentGroups.h"
#include "features/chat/presentation/attachments/FeedAttachment.h"
#include "features/chat/presentation/common/FeedTexts.h"
#include "features/chat/presentation/feed/MessageFeedModel.h"
#include "features/chat/presentation/panel/TicketListModel.h"
#include "platform/ClipboardImages.h"
#endif

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Text without an offset is read as local time, so inputs and expected labels share whatever zone
// the test runs in. Text that doesn't parse gives an invalid QDateTime rather than an error.
QDateTime at(const QString &text)
{
    return QDateTime::fromString(text, Qt::ISODate);
}

// Sets only what the feed tests depend on; body, ticket id, edit time and deletion mark keep their
// defaults, and a test changes them on the returned copy. The kind decides how the entry is shown:
// "system" becomes a note, while "support", "terminal" and "robot" become bubbles.
LocalMessage message(const QString &id, const QString &created, const QString &kind = "support")
{
    LocalMessage m;
    m.id = id;
    m.authorKind = kind;
    m.createdAt = at(created);
    m.status = MessageStatus::delivered;
    return m;
}

/// "D" for a separator (with its date), the message id otherwise.
QStringList shape(const std::vector<ChatEntry> &entries)
{
    QStringList out;
    for (const ChatEntry &entry : entries) {
        switch (entry.kind) {
        case ChatEntry::Kind::DaySeparator:
            // The time is printed along with the date to pin the separator to midnight: a first
            // message at 09:00 must still give "D 13.12 00:00".
            out << QStringLiteral("D ") + entry.day.toString(QStringLiteral("dd.MM HH:mm"));
            break;
        case ChatEntry::Kind::SystemNote:
            out << QStringLiteral("S ") + entry.message.id;
            break;
        case ChatEntry::Kind::ChatBubble:
            out << entry.message.id;
            break;
        }
    }
    return out;
}

/// "t1:open,t2:closed" as ticket rows, latest activity first ("" for an empty list).
std::vector<LocalTicket> ticketsOf(const QString &text)
{
    std::vector<LocalTicket> tickets;
    // SkipEmptyParts makes "" give no tickets; without it the split would return one empty part,
    // and so one ticket with an empty id.
    for (const QString &item : text.split(u',', Qt::SkipEmptyParts)) {
        LocalTicket ticket;
        ticket.id = item.section(u':', 0, 0);
        ticket.status = item.section(u':', 1, 1);
        // Numbered by position before the push, not from the id: in "t2:open,t1:closed" t2 gets 1
        // and t1 gets 2.
        ticket.number = qint64(tickets.size()) + 1;
        tickets.push_back(ticket);
    }
    return tickets;
}

// Reads the keys from row 0 down. Row 0 is the bottom of the feed, so the result runs from newest
// to oldest, with each day's separator after that day's messages.
QStringList keysOf(const MessageFeedModel &model)
{
    QStringList keys;
    for (int row = 0; row < model.rowCount(); ++row)
        keys << model.index(row).data(MessageFeedModel::KeyRole).toString();
    return keys;
}

} // namespace

// Qt Test runs the private slots as test functions. A slot with a matching "_data" slot runs once
// per newRow, and QFETCH finds its values by column name, so a column and the variable fetched
// from it must keep the same name.
class ChatFeedTest : public QObject
{
    Q_OBJECT

private slots:
    void entries_data()
    {
        QTest::addColumn<std::vector<LocalMessage>>("messages");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("empty") << std::vector<LocalMessage>{} << QStringList{};
        QTest::newRow("one day, three messages")
            << std::vector<LocalMessage>{message("a", "2026-12-13T09:00:00"),
                                         message("b", "2026-12-13T12:00:00", "terminal"),
                                         message("c", "2026-12-13T23:59:59")}
            << QStringList{"D 13.12 00:00", "a", "b", "c"};
        // The two messages are one second apart, so a separator has to come from the change of
        // calendar day, not from the time elapsed between messages.
        QTest::newRow("next day adds a separator")
            << std::vector<LocalMessage>{message("a", "2026-12-13T23:59:59"),
                                         message("b", "2026-12-14T00:00:00")}
            << QStringList{"D 13.12 00:00", "a", "D 14.12 00:00", "b"};
        // The entries keep the order of the messages and are not sorted by date. Each message's
        // day is compared with that of the message before it, so "late", dated the 13th but placed
        // after the 14th, stays last and gets a separator of its own.
        QTest::newRow("going back to an earlier day repeats its separator")
            << std::vector<LocalMessage>{message("a", "2026-12-14T10:00:00"),
                                         message("b", "2026-12-14T11:00:00"),
                                         message("late", "2026-12-13T18:00:00", "terminal")}
            << QStringList{"D 14.12 00:00", "a", "b", "D 13.12 00:00", "late"};
        // The lambda is called on the spot, because the deleted mark has to be set after message()
        // has built the note. The author kind outranks the mark: "n" stays a note, and "robot" is
        // an ordinary bubble.
        QTest::newRow("system messages are notes, even deleted") << [] {
            LocalMessage note = message("n", "2026-12-13T10:00:00", "system");
            note.deleted = true;
            return std::vector<LocalMessage>{note, message("x", "2026-12-13T10:01:00", "robot")};
        }() << QStringList{"D 13.12 00:00", "S n", "x"};
    }
    void entries()
    {
        QFETCH(std::vector<LocalMessage>, messages);
        QFETCH(QStringList, expected);
        QCOMPARE(shape(buildEntries(messages)), expected);
    }

    void dayLabels_data()
    {
        QTest::addColumn<QDateTime>("day");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("label");

        // A fixed "now" keeps the labels independent of the clock of the machine that runs the
        // test.
        const QDateTime now = at("2026-12-13T20:15:30");
        QTest::newRow("today") << at("2026-12-13T00:00:00") << now << "Сегодня";
        QTest::newRow("today just after midnight")
            << at("2026-12-13T00:00:00") << at("2026-12-13T00:00:01") << "Сегодня";
        QTest::newRow("yesterday") << at("2026-12-12T00:00:00") << now << "Вчера";
        QTest::newRow("day before yesterday") << at("2026-12-11T00:00:00") << now << "11.12.2026";
        QTest::newRow("padded day and month") << at("2026-03-07T00:00:00") << now << "07.03.2026";
        // Tomorrow has no word of its own: a day after "now" is written as a date.
        QTest::newRow("future") << at("2026-12-14T00:00:00") << now << "14.12.2026";
        // Same day and month as "now", one year earlier. A comparison that left out the year would
        // call it today.
        QTest::newRow("last year") << at("2025-12-13T00:00:00") << now << "13.12.2025";
    }
    void dayLabels()
    {
        QFETCH(QDateTime, day);
        QFETCH(QDateTime, now);
        QFETCH(QString, label);
        QCOMPARE(FeedTexts::dayLabel(day, now), label);
    }

    void yesterdayAcrossDaylightSaving()
    {
        // In Berlin the night to 29.03.2026 has 23 hours: yesterday's midnight is not a whole
        // 24 hours before today's, and must still read "Вчера".
        qputenv("TZ", "Europe/Berlin");
        QCOMPARE(FeedTexts::dayLabel(at("2026-03-28T00:00:00"), at("2026-03-29T00:30:00")),
                 QStringLiteral("Вчера"));
        // The opposite change: 25.10.2026 has 25 hours in Berlin. From midnight on the 24th to
        // 23:30 on the 25th is 48.5 hours, which counted in blocks of 24 would be two days, while
        // the calendar says one.
        QCOMPARE(FeedTexts::dayLabel(at("2026-10-24T00:00:00"), at("2026-10-25T23:30:00")),
                 QStringLiteral("Вчера"));
        qunsetenv("TZ");
    }

    void times_data()
    {
        QTest::addColumn<QDateTime>("created");
        QTest::addColumn<QDateTime>("edited");
        QTest::addColumn<bool>("deleted");
        QTest::addColumn<QString>("text");

        // Seconds are cut off, not rounded: 09:05:59 stays 09:05.
        QTest::newRow("padded") << at("2026-12-13T09:05:59") << QDateTime() << false << "09:05";
        QTest::newRow("midnight") << at("2026-12-13T00:00:00") << QDateTime() << false << "00:00";
        QTest::newRow("evening") << at("2026-12-13T23:59:00") << QDateTime() << false << "23:59";
        // The mark says that the message was edited, not when: the time shown is still the
        // creation time, 14:30, not 14:31.
        QTest::newRow("edited") << at("2026-12-13T14:30:00") << at("2026-12-13T14:31:00") << false
                                << "14:30 · изменено";
        // Deletion wins over editing, so the mark disappears although an edit time is present.
        QTest::newRow("edited then deleted")
            << at("2026-12-13T14:30:00") << at("2026-12-13T14:31:00") << true << "14:30";
    }
    void times()
    {
        QFETCH(QDateTime, created);
        QFETCH(QDateTime, edited);
        QFETCH(bool, deleted);
        QFETCH(QString, text);
        // The table column holds a plain QDateTime, so an invalid one stands for "not edited" and
        // becomes nullopt here, the form footerTime takes.
        const std::optional<QDateTime> editedAt =
            edited.isValid() ? std::optional(edited) : std::nullopt;
        QCOMPARE(FeedTexts::footerTime(created, editedAt, deleted), text);
    }

    void closedNotice()
    {
        // The reason is passed without a final point; the notice adds the point itself, and also
        // the colon before the reason.
        QCOMPARE(FeedTexts::closedTicketNotice(5, QStringLiteral("Заменили драйвер")),
                 QStringLiteral("Обращение №5 закрыто: Заменили драйвер.\nПереписка — в истории "
                                "обращений справа. Напишите — откроем новое."));
        // Without a reason the colon goes too, and the point follows "закрыто" directly.
        QCOMPARE(FeedTexts::closedTicketNotice(12, std::nullopt),
                 QStringLiteral("Обращение №12 закрыто.\nПереписка — в истории обращений справа. "
                                "Напишите — откроем новое."));
    }

    void links_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("html");

        // The wrapper around every expected result. With pre-wrap a line break in the message can
        // stay a plain "\n" in the HTML, as the first row expects, and repeated spaces are kept.
        const QString open = QStringLiteral("<span style=\"white-space: pre-wrap\">");
        const QString close = QStringLiteral("</span>");
        QTest::newRow("plain, escaped")
            << "a < b & \"c\"\nd" << open + "a &lt; b &amp; &quot;c&quot;\nd" + close;
        // The ampersand has to be escaped twice, in the href and in the visible text. The final
        // point belongs to the sentence; inside the href it would change the address.
        QTest::newRow("https link, sentence point stays outside")
            << "См. https://kestrava.ru/faq?a=1&b=2."
            << open +
                   "См. <a href=\"https://kestrava.ru/faq?a=1&amp;b=2\">"
                   "https://kestrava.ru/faq?a=1&amp;b=2</a>." +
                   close;
        // The closing bracket is left out of the link just like a final point, while the port and
        // path stay in it.
        QTest::newRow("http link in brackets")
            << "(http://127.0.0.1:8080/x)"
            << open + "(<a href=\"http://127.0.0.1:8080/x\">http://127.0.0.1:8080/x</a>)" + close;
        QTest::newRow("other schemes stay text")
            << "javascript:alert(1) file:///etc/passwd ftp://host/x"
            << open + "javascript:alert(1) file:///etc/passwd ftp://host/x" + close;
        // The link ends at "<", and everything after it is escaped as text. If the quote got into
        // the href unescaped, it would close the attribute and let the message add its own.
        QTest::newRow("markup inside a link cannot escape")
            << "https://x.ru/<b>\"onclick=\""
            << open + "<a href=\"https://x.ru/\">https://x.ru/</a>&lt;b&gt;&quot;onclick=&quot;" +
                   close;
    }
    void links()
    {
        QFETCH(QString, text);
        QFETCH(QString, html);
        QCOMPARE(FeedTexts::linkedHtml(text), html);
    }

    void webLinks_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("web");
        QTest::newRow("https") << "https://kestrava.ru/a" << true;
        // The scheme has to be compared without regard to case.
        QTest::newRow("http upper case") << "HTTP://kestrava.ru" << true;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        // The right scheme alone is not enough; a web link also needs a host.
        QTest::newRow("no host") << "https://" << false;
        QTest::newRow("mailto") << "mailto:a@b.ru" << false;
    }
    void webLinks()
    {
        QFETCH(QString, url);
        QFETCH(bool, web);
        QCOMPARE(FeedTexts::isWebLink(url), web);
    }

    void extensions_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("extension");
        // The explicit length fixes how many bytes the sample has, which matters for the rows that
        // test a signature cut short.
        QTest::newRow("png") << QByteArray("\x89PNG\r\n", 6) << "png";
        QTest::newRow("jpg") << QByteArray("\xFF\xD8\xFF\xE0", 4) << "jpg";
        QTest::newRow("jpg, exactly the signature") << QByteArray("\xFF\xD8\xFF", 3) << "jpg";
        // Two of the three signature bytes are no match, so the result is the fallback "png".
        QTest::newRow("jpg cut short") << QByteArray("\xFF\xD8", 2) << "png";
        QTest::newRow("gif") << QByteArray("GIF89a") << "gif";
        QTest::newRow("bmp, two bytes only") << QByteArray("BM") << "bmp";
        QTest::newRow("png cut short") << QByteArray("\x89P", 2) << "png";
        // Unknown content is not refused: it gets "png", so a file name can always be given an
        // extension.
        QTest::newRow("anything else") << QByteArray("hello") << "png";
        // With no bytes at all the signature checks must not read past the end; the fallback
        // applies again.
        QTest::newRow("empty") << QByteArray() << "png";
    }
    void extensions()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, extension);
        QCOMPARE(extensionOf(bytes), extension);
    }

    void clipboardImagesNeverShareAFile()
    {
        QTemporaryDir dir;
        // One moment for all the saves forces their names to compete. The 250 milliseconds do not
        // appear in the names, so they cannot tell the files apart.
        const QDateTime now = at("2026-12-13T20:15:30.250");
        // Empty data gives no path. It takes no name either: the first real image below still gets
        // the one without a suffix.
        QCOMPARE(saveClipboardImageIn({}, dir.path(), now), std::nullopt);

        const QByteArray first("\x89PNG first", 10);
        const QByteArray second("\x89PNG second", 11);
        const QByteArray third("\xFF\xD8\xFF third", 9);
        const auto a = saveClipboardImageIn(first, dir.path(), now);
        const auto b = saveClipboardImageIn(second, dir.path(), now);
        const auto c = saveClipboardImageIn(third, dir.path(), now);
        // QVERIFY leaves the function on failure, so the optionals are not dereferenced below
        // unless all three hold a path.
        QVERIFY(a && b && c);
        QCOMPARE(QFileInfo(*a).fileName(), QStringLiteral("screenshot-2026-12-13T20-15-30.png"));
        // The plain name is taken by the first image, so this one gets "-2". The colons of the
        // time are dashes because Windows does not allow colons in file names.
        QCOMPARE(QFileInfo(*b).fileName(), QStringLiteral("screenshot-2026-12-13T20-15-30-2.png"));
        // Names compete only when the extension matches too: no .jpg exists yet, so the third
        // image needs no suffix.
        QCOMPARE(QFileInfo(*c).fileName(), QStringLiteral("screenshot-2026-12-13T20-15-30.jpg"));
        // The files are read back after all the saves, so a later image written over an earlier
        // one would show up here. Only the first element names std::pair; the other two are
        // converted to the type deduced from it.
        for (const auto &[path, bytes] : {std::pair{*a, first}, {*b, second}, {*c, third}}) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), bytes);
        }
    }

    void attachmentsGroupByMessageInRowOrder()
    {
        auto attachment = [](const QString &id, const QString &messageId) {
            LocalAttachment a;
            a.id = id;
            a.messageId = messageId;
            a.name = id + QStringLiteral(".png");
            return a;
        };
        // The ids are deliberately out of order: m1 must hold "3" before "2", which tells input
        // order apart from sorting by id.
        const AttachmentGroups groups =
            groupAttachments({attachment("3", "m1"), attachment("1", "m2"), attachment("2", "m1")});
        QCOMPARE(groups.size(), 2);
        QCOMPARE(groups["m1"].size(), size_t(2));
        QCOMPARE(groups["m1"][0].id, QStringLiteral("3"));
        QCOMPARE(groups["m1"][1].id, QStringLiteral("2"));
        QCOMPARE(groups["m2"][0].id, QStringLiteral("1"));
        // A message without attachments has no entry at all, not an empty one.
        QVERIFY(!groups.contains("m3"));
    }

    // Each string in "lists" is one setTickets call, and "requested" holds the ids the signal must
    // carry, in order. An empty id means that no ticket is to be followed any more.
    void followsTheOpenTicket_data()
    {
        QTest::addColumn<QStringList>("lists");
        QTest::addColumn<QStringList>("requested");
        QTest::newRow("nothing asked before the list is read") << QStringList{} << QStringList{};
        QTest::newRow("open ticket from the first list")
            << QStringList{"t1:open"} << QStringList{"t1"};
        // The model starts with no open ticket, so lists without one change nothing and send no
        // signal.
        QTest::newRow("no open ticket: none is already followed")
            << QStringList{"", "t1:closed"} << QStringList{};
        // Any status other than "closed" counts as open, "in_progress" included. Closing the
        // followed ticket is announced with an empty id.
        QTest::newRow("the open ticket closes")
            << QStringList{"t1:in_progress", "t1:closed"} << QStringList{"t1", ""};
        QTest::newRow("a new ticket after a closed one")
            << QStringList{"t1:closed", "t2:open,t1:closed"} << QStringList{"t2"};
        // The signal follows the id, not the status: going from "open" to "waiting" leaves t1 the
        // open ticket, so nothing is sent.
        QTest::newRow("the same open ticket again asks once")
            << QStringList{"t1:open", "t1:open", "t1:waiting"} << QStringList{"t1"};
        // List order decides between several open tickets: t2 comes before t1, and t3 is passed
        // over as closed.
        QTest::newRow("the open ticket is the first one not closed")
            << QStringList{"t3:closed,t2:open,t1:open"} << QStringList{"t2"};
    }

    // The ticket list decides which ticket the push connection follows, with or without a screen.
    void followsTheOpenTicket()
    {
        QFETCH(QStringList, lists);
        QFETCH(QStringList, requested);
        TicketListModel tickets;
        // The spy has to exist before the first setTickets, since it records only signals sent
        // after it was connected.
        QSignalSpy asked(&tickets, &TicketListModel::openTicketChanged);
        for (const QString &list : lists)
            tickets.setTickets(ticketsOf(list));
        QStringList got;
        for (const QList<QVariant> &call : asked)
            got << call.first().toString();
        QCOMPARE(got, requested);
        // The getter must agree with the last signal. The check for an empty list is needed
        // because last() may not be called on one.
        QCOMPARE(tickets.openTicketId(), requested.isEmpty() ? QString() : requested.last());
    }

    void feedAppliesChangesRowByRow()
    {
        MessageFeedModel model;
        // Stays attached for the whole test and checks the model's consistency as it changes, for
        // example that announced inserts and removals match the row count. A violation is reported
        // as a test failure.
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Unlike the other spies this one is never cleared, so the zero checks further down cover
        // every show() from the first one on.
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removals(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);

        std::vector<LocalMessage> messages{message("1", "2026-12-13T09:00:00"),
                                           message("2", "2026-12-13T09:01:00")};
        model.show(messages, {});
        // A separator's key is built from the id of the first message of its day, here "1".
        QCOMPARE(keysOf(model), (QStringList{"2", "1", "day:1"}));

        // A new message lands at the bottom (row 0) without touching the rest.
        inserts.clear();
        LocalMessage mine = message("local:x", "2026-12-13T09:02:00", "terminal");
        mine.status = MessageStatus::queued;
        messages.push_back(mine);
        model.show(messages, {});
        QCOMPARE(keysOf(model), (QStringList{"local:x", "2", "1", "day:1"}));
        QCOMPARE(inserts.size(), 1);
        // The arguments of rowsInserted are parent, first and last, so 0 and 0 mean exactly one
        // row at the bottom.
        QCOMPARE(inserts[0][1].toInt(), 0);
        QCOMPARE(inserts[0][2].toInt(), 0);

        // Its status changes: one row redrawn.
        changes.clear();
        messages.back().status = MessageStatus::failed;
        model.show(messages, {});
        QCOMPARE(changes.size(), 1);
        QCOMPARE(changes[0][0].toModelIndex().row(), 0);
        QCOMPARE(model.index(0).data(MessageFeedModel::StatusRole).toString(),
                 QStringLiteral("failed"));

        // An attachment arrives for message 2: only its row changes.
        changes.clear();
        LocalAttachment file;
        file.id = "f";
        file.messageId = "2";
        file.name = "чек.pdf";
        model.show(messages, groupAttachments({file}));
        QCOMPARE(changes.size(), 1);
        // The attachment names message "2", which has been at row 1 since the local message took
        // row 0.
        QCOMPARE(changes[0][0].toModelIndex().row(), 1);
        const QVariantList names = model.index(1).data(MessageFeedModel::AttachmentsRole).toList();
        QCOMPARE(names.size(), 1);
        QCOMPARE(names[0].value<FeedAttachment>().name, QStringLiteral("чек.pdf"));

        // The server's copy replaces the local row; an older page comes in above.
        removals.clear();
        inserts.clear();
        // The local row and the server's copy share time and author but not the id, and so not the
        // key. The model therefore sees one row leave and another arrive, not a change to one row.
        messages.pop_back();
        messages.insert(messages.begin(), message("0", "2026-12-12T18:00:00"));
        messages.push_back(message("3", "2026-12-13T09:02:00", "terminal"));
        model.show(messages, groupAttachments({file}));
        QCOMPARE(keysOf(model), (QStringList{"3", "2", "1", "day:1", "0", "day:0"}));
        // Only "local:x" may go. Rebuilding the other rows would give the same keys but more
        // removals.
        QCOMPARE(removals.size(), 1);
        QCOMPARE(resets.size(), 0);

        // Filtering by ticket: messages of other tickets leave the feed.
        messages[1].ticketId = QStringLiteral("t5");
        // The vector now holds 0, 1, 2, 3, so "1" belongs to t5 and "2" to t7, while "0" and "3"
        // have no ticket.
        messages[2].ticketId = QStringLiteral("t7");
        model.setTicketId(QStringLiteral("t7"));
        model.show(messages, {});
        // Only "1" leaves; messages without a ticket id stay in the feed. With "1" gone, "2" is
        // the first message of the 13th, so the separator's key changes from "day:1" to "day:2".
        QCOMPARE(keysOf(model), (QStringList{"3", "2", "day:2", "0", "day:0"}));
        QCOMPARE(resets.size(), 0);
    }

    // The keyboard walks the feed message by message: day separators and the server's notes are
    // passed over, and the ends hold.
    void keyboardStepsFromMessageToMessage_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("lands");

        // Rows, newest first: 3, s (note), 2, day, 1, day.
        QTest::newRow("entering lands on the newest") << -1 << 1 << "3";
        QTest::newRow("up passes the note") << 0 << 1 << "2";
        QTest::newRow("up passes the day") << 2 << 1 << "1";
        // Only a separator lies beyond row 4, so the step finds no message and stays where it is.
        QTest::newRow("the oldest holds") << 4 << 1 << "1";
        QTest::newRow("down passes the day") << 4 << -1 << "2";
        QTest::newRow("down passes the note") << 2 << -1 << "3";
        // The step must not fall back to -1, which would mean no current message.
        QTest::newRow("the newest holds") << 0 << -1 << "3";
    }
    void keyboardStepsFromMessageToMessage()
    {
        QFETCH(int, from);
        QFETCH(int, step);
        QFETCH(QString, lands);

        MessageFeedModel model;
        model.show({message("1", "2026-12-12T09:00:00"), message("2", "2026-12-13T09:00:00"),
                    message("s", "2026-12-13T09:01:00", "system"),
                    message("3", "2026-12-13T09:02:00", "terminal")},
                   {});
        // Checks the layout first, because the row numbers in the table are valid only for this
        // order.
        QCOMPARE(keysOf(model), (QStringList{"3", "s", "2", "day:2", "1", "day:1"}));
        const int row = model.stepMessage(from, step);
        QCOMPARE(model.index(row).data(MessageFeedModel::KeyRole).toString(), lands);
    }

    // What a screen reader says for a message comes with the row, and follows its state.
    void spokenTextFollowsTheRow()
    {
        MessageFeedModel model;
        LocalMessage mine = message("local:1", "2026-12-13T09:02:00", "terminal");
        mine.body = QStringLiteral("Не печатает");
        mine.status = MessageStatus::queued;
        std::vector<LocalMessage> messages{mine};
        model.show(messages, {});
        const QString queued = model.index(0).data(MessageFeedModel::SpokenTextRole).toString();
        // A message from "terminal" is spoken as the user's own. Only the beginning and the end
        // are checked, so whatever stands between the body and the status is left open.
        QVERIFY2(queued.startsWith(QStringLiteral("Вы: Не печатает. ")), qPrintable(queued));
        QVERIFY2(queued.endsWith(QStringLiteral(", ждёт отправки")), qPrintable(queued));
        // The same message is shown again with only its status changed, so the spoken text must be
        // built from the current state and not kept from the first show().
        messages[0].status = MessageStatus::read;
        model.show(messages, {});
        const QString read = model.index(0).data(MessageFeedModel::SpokenTextRole).toString();
        QVERIFY2(read.endsWith(QStringLiteral(", прочитано")), qPrintable(read));
        // The separator is read as its day.
        QCOMPARE(model.index(1).data(MessageFeedModel::SpokenTextRole),
                 model.index(1).data(MessageFeedModel::DayTextRole));
    }
};

// Supplies main(). Because the Q_OBJECT class is defined in this .cpp, moc's output has to be
// included after it, or the class would lack its meta-object code when linking.
QTEST_MAIN(ChatFeedTest)
#include "tst_chat_feed.moc"
