// The search view on the real chat screen, offscreen, over a real store the real desk filled: typed
// text shows results, Enter opens the feed thousands of messages back at the result, and what
// support writes meanwhile is found and waits at the bottom.
#include "chat/presentation/ChatScreenRig.h"
#include "core/AppLog.h"
#include "features/chat/presentation/search/SearchController.h"
#include "features/chat/presentation/search/SearchResultsModel.h"
#include "features/chat/store/MessageRows.h"
#include "features/chat/store/TicketRows.h"
#include "support/ChatStoreSupport.h"

#include <QQmlComponent>

#include <QKeyEvent>
#include <QSignalSpy>

namespace {

constexpr int backlog = 6000;
/// The message the cashier looks for, counted from the oldest of the backlog: 5,000 back.
constexpr int wanted = backlog - 5000;

QString body(int n)
{
    return n == wanted ? QStringLiteral("Замените картридж принтера, старый в коробку")
                       : QStringLiteral("Ответ номер %1").arg(n);
}

} // namespace

class ChatSearchTest : public QObject
{
    Q_OBJECT

    /// Types `text` key by key as a keyboard would, into whatever holds the focus.
    static void typeText(QQuickView *view, const QString &text)
    {
        for (const QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(view, &press);
            QCoreApplication::sendEvent(view, &release);
        }
    }

    /// The bubble of message `id` as the feed shows it, when it is built.
    static QQuickItem *bubbleOf(ChatScreenRig &rig, const QString &id)
    {
        for (QQuickItem *highlight : rig.all(QStringLiteral("highlight"))) {
            QQuickItem *entry = highlight->parentItem();
            if (entry && entry->property("messageId").toString() == id &&
                entry->property("kind").toString() == u"bubble")
                return entry;
        }
        return nullptr;
    }

    /// Whether `item` lies wholly inside the feed's view.
    static bool onScreen(QQuickItem *feed, QQuickItem *item)
    {
        const QRectF box = item->mapRectToItem(feed, item->boundingRect());
        return item->isVisible() && box.top() >= 0 && box.bottom() <= feed->height();
    }

private slots:
    void initTestCase() { AppLog::init(); }

    void findAndJumpFarBack()
    {
        ChatScreenRig rig;
        rig.desk.admin("POST", QStringLiteral("/admin/terminals/%1/messages").arg(rig.terminalId),
                       {{"body", "Здравствуйте"}});
        rig.open();
        nlohmann::ordered_json many = nlohmann::ordered_json::array();
        for (int n = 1; n <= backlog; ++n)
            many.push_back({{"body", body(n).toStdString()}});
        rig.desk.admin("POST",
                       QStringLiteral("/admin/terminals/%1/messages/bulk").arg(rig.terminalId),
                       {{"messages", many}});
        rig.controller->startRefresh();
        QTRY_VERIFY_WITH_TIMEOUT(rig.storedMessages().size() == size_t(backlog + 1), 60000);
        QTRY_COMPARE(rig.feedKeys().size() > 0 &&
                         rig.feed->index(0).data(MessageFeedModel::BodyRole).toString() ==
                             body(backlog),
                     true);

        // Control+F: the view takes the panel's place and the keyboard; results come as one types.
        QTest::keyClick(rig.view.get(), Qt::Key_F, Qt::ControlModifier);
        QTRY_VERIFY(rig.shown(QStringLiteral("searchView")));
        QVERIFY(!rig.shown(QStringLiteral("sidePanel")));
        QQuickItem *field = rig.find(QStringLiteral("searchField"));
        QTRY_VERIFY(field->hasActiveFocus());
        typeText(rig.view.get(), QStringLiteral("КАРТР"));
        QCOMPARE(field->property("text").toString(), QStringLiteral("КАРТР"));
        SearchController *search = rig.chat->search();
        QTRY_COMPARE(search->results()->rowCount(), 1);
        QTRY_VERIFY(rig.shown(QStringLiteral("searchResult")));
        QVERIFY(rig.showsText(QStringLiteral("resultSnippet"), QStringLiteral("<b>картридж</b>")));
        QVERIFY(rig.showsText(QStringLiteral("resultDay"), QStringLiteral("Сегодня")));
        QVERIFY(!rig.shown(QStringLiteral("nothingFound")));

        // Enter: the feed opens at it, far from the newest, with its own neighbours around it.
        QSignalSpy positioned(rig.feed, &MessageFeedModel::positioned);
        QTest::keyClick(rig.view.get(), Qt::Key_Return);
        const QString id = search->results()->hit(0)->message.id;
        QTRY_COMPARE_WITH_TIMEOUT(positioned.size(), 1, 20000);
        QCOMPARE(positioned[0][0].toString(), id);
        QVERIFY(!rig.feed->atNewest());
        QCOMPARE(rig.feed->windowCount(), 2 * MessageFeedModel::aroundSize + 1);
        const QStringList keys = rig.feedKeys();
        const int at = int(keys.indexOf(id));
        QCOMPARE(rig.feed->index(at - 1).data(MessageFeedModel::BodyRole).toString(),
                 body(wanted + 1));
        QCOMPARE(rig.feed->index(at + 1).data(MessageFeedModel::BodyRole).toString(),
                 body(wanted - 1));
        auto *feed = rig.find<QQuickItem>(QStringLiteral("messageFeed"));
        QTRY_VERIFY(bubbleOf(rig, id) && onScreen(feed, bubbleOf(rig, id)));
        QCOMPARE(rig.feed->highlightedId(), id);
        QVERIFY(rig.shown(QStringLiteral("toNewestButton")));

        // Support writes meanwhile (brought in by a sync, as after a push connection's gap): it is
        // stored and found, but the feed stays where it is.
        rig.desk.admin("POST", QStringLiteral("/admin/terminals/%1/messages").arg(rig.terminalId),
                       {{"body", "Сканер штрихкода заработал"}});
        rig.controller->startRefresh();
        search->setQuery(QStringLiteral("сканер"));
        QTRY_VERIFY_WITH_TIMEOUT(search->results()->rowCount() == 1 &&
                                     search->results()->hit(0)->message.body->contains(u"Сканер"),
                                 20000);
        const QString fresh = search->results()->hit(0)->message.id;
        QCOMPARE(rig.feed->rowOf(fresh), -1);
        QVERIFY(onScreen(feed, bubbleOf(rig, id)));

        // "к новым сообщениям": it is at the bottom.
        rig.click(rig.findShown(QStringLiteral("toNewestButton")));
        QTRY_VERIFY(rig.feed->atNewest());
        QTRY_COMPARE(rig.feedKeys().first(), fresh);
        QTRY_VERIFY(feed->property("atYEnd").toBool());
        QTRY_VERIFY(bubbleOf(rig, fresh) && onScreen(feed, bubbleOf(rig, fresh)));
        QVERIFY(!rig.shown(QStringLiteral("toNewestButton")));

        // Nothing found says so; Esc closes the view and the composer has the keyboard again.
        field->forceActiveFocus();
        search->setQuery(QStringLiteral("\"NEAR(картридж* -сканер\" OR body:"));
        QTRY_VERIFY(rig.shown(QStringLiteral("nothingFound")));
        QTest::keyClick(rig.view.get(), Qt::Key_Escape);
        QTRY_VERIFY(!rig.shown(QStringLiteral("searchView")));
        QVERIFY(rig.shown(QStringLiteral("sidePanel")));
        QTRY_VERIFY(rig.field()->hasActiveFocus());

        // What the cashier sends while the feed shows old history brings it back to the bottom.
        search->setQuery(QStringLiteral("картридж"));
        QTRY_VERIFY(search->results()->rowCount() == 1 && !search->searching());
        positioned.clear();
        search->open(0);
        QTRY_COMPARE(positioned.size(), 1);
        QVERIFY(!rig.feed->atNewest());
        rig.type(QStringLiteral("Спасибо, заменили"));
        QTest::keyClick(rig.view.get(), Qt::Key_Return);
        QVERIFY(rig.feed->atNewest());
        QTRY_COMPARE(rig.feed->index(0).data(MessageFeedModel::BodyRole).toString(),
                     QStringLiteral("Спасибо, заменили"));
        QTRY_VERIFY(feed->property("atYEnd").toBool());
    }

    void upAndDownChooseTheResult()
    {
        ChatScreenRig rig;
        rig.desk.admin("POST",
                       QStringLiteral("/admin/terminals/%1/messages/bulk").arg(rig.terminalId),
                       {{"messages",
                         {{{"body", "Чек номер один"}},
                          {{"body", "Чек номер два"}},
                          {{"body", "Чек номер три"}}}}});
        rig.open();
        QTRY_COMPARE(rig.storedMessages().size(), size_t(3));
        rig.click(rig.find(QStringLiteral("panelSearch")));
        QQuickItem *field = rig.find(QStringLiteral("searchField"));
        QTRY_VERIFY(field->hasActiveFocus());
        typeText(rig.view.get(), QStringLiteral("чек"));
        SearchController *search = rig.chat->search();
        QTRY_COMPARE(search->results()->rowCount(), 3);
        // Newest first; Down twice, Up once: the second one.
        QCOMPARE(search->results()->index(0).data(SearchResultsModel::SnippetRole).toString(),
                 QStringLiteral("<b>Чек</b> номер три"));
        QTest::keyClick(rig.view.get(), Qt::Key_Down);
        QTest::keyClick(rig.view.get(), Qt::Key_Down);
        QTest::keyClick(rig.view.get(), Qt::Key_Up);
        QTest::keyClick(rig.view.get(), Qt::Key_Return);
        const QString second = search->results()->hit(1)->message.id;
        QTRY_COMPARE(rig.feed->highlightedId(), second);
        // The whole conversation is stored: the view says nothing of older history.
        QVERIFY(!search->notAllStored());
        QVERIFY(!rig.shown(QStringLiteral("notStoredLine")));
    }

    void aResultInAClosedTicketOpensItsThreadThere()
    {
        ChatScreenRig rig;
        ChatDatabase &db = rig.store();
        const auto seed = [](ChatStore &store) {
            auto closed = Seed::ticket("t3", 3, "closed", QDateTime::currentDateTime().addDays(-9),
                                       "Заменили ФН");
            closed.subject = std::optional<QString>(QStringLiteral("Не открывается смена"));
            TicketRows::upsert(store, closed);
            for (int i = 0; i < 600; ++i)
                MessageRows::upsert(
                    store,
                    Seed::message(QStringLiteral("c%1").arg(i), 10 + i, "support",
                                  i == 100 ? QStringLiteral("Фискальный накопитель заменён")
                                           : QStringLiteral("Шаг %1").arg(i),
                                  QDateTime::currentDateTime().addDays(-10).addSecs(i), "t3"));
        };
        ChatStoreSupport::wait(db.transaction(seed));
        rig.open();
        SearchController *search = rig.chat->search();
        QSignalSpy asked(rig.chat, &ChatScreenController::ticketThreadAsked);
        search->setQuery(QStringLiteral("накопитель"));
        QTRY_COMPARE(search->results()->rowCount(), 1);
        QCOMPARE(search->results()->index(0).data(SearchResultsModel::TicketTextRole).toString(),
                 QStringLiteral("№3 · Не открывается смена"));
        search->open(0);
        QCOMPARE(asked.size(), 1);
        const QVariantMap ticket = asked[0][0].toMap();
        QCOMPARE(ticket.value("id").toString(), QStringLiteral("t3"));
        QCOMPARE(ticket.value("number").toInt(), 3);
        QCOMPARE(ticket.value("resolution").toString(), QStringLiteral("Заменили ФН"));
        QCOMPARE(asked[0][1].toString(), QStringLiteral("c100"));
        // The chat's own feed stays as it was.
        QVERIFY(rig.feed->atNewest());

        // The thread opens at that message, 500 from the ticket's newest.
        QQuickItem *thread = qobject_cast<QQuickItem *>(
            QQmlComponent(rig.engine.get(),
                          QUrl(QStringLiteral("qrc:/qt/qml/Kestrava/Help/TicketThreadScreen.qml")))
                .createWithInitialProperties(
                    {{"ticket", ticket}, {"anchorMessageId", asked[0][1].toString()}}));
        QVERIFY(thread);
        thread->setParentItem(rig.root());
        thread->setSize(rig.root()->size());
        auto *feed = thread->property("thread")
                         .value<QObject *>()
                         ->property("feed")
                         .value<MessageFeedModel *>();
        QTRY_VERIFY(feed->rowOf(QStringLiteral("c100")) >= 0);
        QVERIFY(!feed->atNewest());
        QCOMPARE(feed->highlightedId(), QStringLiteral("c100"));
        delete thread;
    }

    void olderHistoryNotStoredYet()
    {
        // 250 messages on the desk; a fresh store takes the newest page of them at first.
        ChatScreenRig rig;
        nlohmann::ordered_json many = nlohmann::ordered_json::array();
        for (int n = 1; n <= 250; ++n)
            many.push_back({{"body", n == 120 ? "Старый чек с ошибкой" : "Ответ"}});
        rig.desk.admin("POST",
                       QStringLiteral("/admin/terminals/%1/messages/bulk").arg(rig.terminalId),
                       {{"messages", many}});
        rig.open();
        QVERIFY(rig.storedMessages().size() < 250);
        QTest::keyClick(rig.view.get(), Qt::Key_F, Qt::ControlModifier);
        QTRY_VERIFY(rig.find(QStringLiteral("searchField"))->hasActiveFocus());
        typeText(rig.view.get(), QStringLiteral("чек"));
        QTRY_VERIFY(rig.shown(QStringLiteral("nothingFound")));
        QVERIFY(rig.shown(QStringLiteral("notStoredLine")));

        // The button pages older history in and searches again.
        rig.click(rig.findShown(QStringLiteral("loadOlderButton")));
        SearchController *search = rig.chat->search();
        QTRY_COMPARE(search->results()->rowCount(), 1);
        QVERIFY(!rig.shown(QStringLiteral("nothingFound")));
        QVERIFY(rig.showsText(QStringLiteral("resultSnippet"), QStringLiteral("<b>чек</b>")));
    }
};

QTEST_MAIN(ChatSearchTest)
#include "tst_chat_search.moc"
