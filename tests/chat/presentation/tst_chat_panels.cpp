// The chat screen's side panel, ticket history and thread, quick message bar, off-hours notice,
// literal server texts and the composer's draft, offscreen over a real store and the real desk.
#include "chat/presentation/ChatScreenRig.h"
#include "features/chat/presentation/ComposerDraft.h"
#include "features/chat/presentation/feed/MessageFeedModel.h"

#include <QCoroFuture>
#include <QTime>

namespace {

// Counts back from now in seconds, so a larger argument is an earlier time: 5 gives now minus 300
// seconds.
QDateTime minutesAgo(int minutes)
{
    return QDateTime::currentDateTime().addSecs(-60 * minutes);
}

// Starts the real controller and polls until it reports SignedIn, for at most 10 seconds. The
// tests that need a session call this before rig.open().
void signIn(ChatScreenRig &rig)
{
    AuthController &auth = rig.container.get<AuthController>();
    auth.start();
    QTRY_COMPARE_WITH_TIMEOUT(auth.variant(), AuthController::Variant::SignedIn, 10000);
}

/// The text of the draft the store holds.
QString storedDraftText(ChatScreenRig &rig)
{
    // The draft is one encoded value under storeKey. result() waits for the read, a missing key is
    // decoded as an empty string, and first is the text part of the decoded pair.
    return ComposerDraft::decode(
               jobs(rig.store()).getSync(ComposerDraft::storeKey).result().value_or(QString()))
        .first;
}

// Gathers the texts in the order rig.all() gives the items, so one comparison covers both content
// and order. isVisible() is also false when a parent is hidden, so rows inside a hidden panel do
// not count.
QStringList visibleTexts(const ChatScreenRig &rig, const QString &name)
{
    QStringList texts;
    for (QQuickItem *item : rig.all(name)) {
        if (item->isVisible())
            texts << item->property("text").toString();
    }
    return texts;
}

} // namespace

// Qt Test runs the private slots as separate tests. Each one builds its own ChatScreenRig before
// it does anything else.
class ChatPanelsTest : public QObject
{
    Q_OBJECT

private slots:
    void historyListsOnlyClosedTickets()
    {
        ChatScreenRig rig;
        ChatDatabase &db = rig.store();
        // The open ticket is stored before the screen opens: the empty hint then shows that it was
        // filtered out, not that the store had nothing.
        jobs(db).upsert(Seed::ticket("t1", 1, "open", minutesAgo(5))).waitForFinished();
        rig.open();
        QTRY_VERIFY(rig.showsText("historyHint", QStringLiteral("Закрытых обращений пока нет")));
        QVERIFY(visibleTexts(rig, "ticketTitle").isEmpty());

        // A ticket without subject or resolution still reads as a sentence.
        jobs(db)
            .upsert(Seed::ticket("t3", 3, "closed", QDateTime({2026, 11, 5}, {10, 0})))
            .waitForFinished();
        // Polled, because the new row reaches the open panel some time after it is stored. The
        // open ticket №1 must still be missing from the list.
        QTRY_COMPARE(visibleTexts(rig, "ticketTitle"),
                     QStringList{QStringLiteral("№3 · Без темы")});
        QCOMPARE(visibleTexts(rig, "ticketResolution"),
                 QStringList{QStringLiteral("Закрыто без описания решения")});
        QCOMPARE(visibleTexts(rig, "ticketDate"), QStringList{QStringLiteral("05.11.2026")});
        QVERIFY(!rig.shown("historyHint"));
    }

    void threadShowsStoredMessagesAtOnce()
    {
        ChatScreenRig rig;
        ChatDatabase &db = rig.store();
        await([&]() -> QCoro::Task<> {
            co_await jobs(db).upsert(
                Seed::ticket("t7", 7, "closed", minutesAgo(60), "Заменили ФН"));
            co_await jobs(db).upsert(
                Seed::message("m7", 1, "support", "готово", minutesAgo(61), "t7"));
        }());
        rig.open();
        // The desk knows no such ticket: its request fails, what is stored stays on screen.
        rig.desk.admin("POST", "/admin/faults",
                       {{"path", "/tickets/*"},
                        {"delay_ms", 1500},
                        {"status", 500},
                        {"code", "server_error"},
                        {"count", 2}});
        // The thread screen is created directly from its QML type. Its ticket is an initial
        // property, set before the component completes, so bindings and startup code already see
        // the id.
        QQuickItem *thread = qobject_cast<QQuickItem *>(
            QQmlComponent(rig.engine.get(),
                          QUrl(QStringLiteral("qrc:/qt/qml/Kestrava/Help/TicketThreadScreen.qml")))
                .createWithInitialProperties(
                    {{"ticket", QVariantMap{{"id", "t7"},
                                            {"number", 7},
                                            {"subject", QString()},
                                            {"resolution", "Заменили ФН"}}}}));
        QVERIFY(thread);
        // A parent item puts the thread into the window's scene but does not own it, which is why
        // the test deletes it at the end. Nothing lays it out either, so the size is set by hand.
        thread->setParentItem(rig.root());
        thread->setSize(rig.root()->size());
        auto named = [&](const char *name) { return thread->findChild<QQuickItem *>(name); };
        QObject *state = thread->property("thread").value<QObject *>();
        // Checked without polling: the desk holds its answer back for 1.5 seconds, so the request
        // must still be running here.
        QVERIFY(state->property("loading").toBool());
        QTRY_VERIFY(named("threadFeed")->isVisible());
        QVERIFY(named("resolutionBar")->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!state->property("loading").toBool(), 10000);
        QVERIFY(state->property("failed").toBool());
        QVERIFY(named("threadReload")->isVisible());
        QVERIFY(named("threadFeed")->isVisible());
        // The thread goes before rig does, since its QML engine has to outlive the objects it
        // created.
        delete thread;
    }

    // A long closed ticket once showed its newest messages only: the thread pages back through
    // what is stored like the chat's feed.
    void aLongThreadPagesBack()
    {
        ChatScreenRig rig;
        ChatDatabase &db = rig.store();
        // A hundred more rows than one window holds, so the first window cannot cover the thread
        // and paging has work to do.
        const int stored = MessageFeedModel::windowSize + 100;
        // One transaction: hundreds of separate commits take minutes on a busy disk.
        const auto seed = [stored](ChatStore &store) {
            TicketRows::upsert(store, Seed::ticket("t8", 8, "closed", minutesAgo(1)));
            // Numbers and times both rise with i: the first message is 2 * stored minutes old and
            // the last is stored + 1, so all of them are older than the ticket's own time of one
            // minute ago.
            for (int i = 0; i < stored; ++i)
                MessageRows::upsert(store, Seed::message(QStringLiteral("t8-%1").arg(i), 100 + i,
                                                         "support", QStringLiteral("Шаг %1").arg(i),
                                                         minutesAgo(2 * stored - i), "t8"));
        };
        await([&]() -> QCoro::Task<> { co_await db.transaction(seed); }());
        rig.open();
        QQuickItem *thread = qobject_cast<QQuickItem *>(
            QQmlComponent(rig.engine.get(),
                          QUrl(QStringLiteral("qrc:/qt/qml/Kestrava/Help/TicketThreadScreen.qml")))
                .createWithInitialProperties(
                    {{"ticket", QVariantMap{{"id", "t8"}, {"number", 8}}}}));
        QVERIFY(thread);
        thread->setParentItem(rig.root());
        thread->setSize(rig.root()->size());
        auto *feed = thread->property("thread")
                         .value<QObject *>()
                         ->property("feed")
                         .value<MessageFeedModel *>();
        QTRY_COMPARE_WITH_TIMEOUT(feed->windowCount(), MessageFeedModel::windowSize, 20000);
        QVERIFY(!feed->windowComplete());

        QQuickItem *view = thread->findChild<QQuickItem *>("threadFeed");
        QTRY_VERIFY(view->property("contentHeight").toReal() > view->height());
        // Dragged to the oldest end as a cashier would, a step at a time: a single jump there can
        // land while the rows above are still being laid out and go unnoticed.
        const auto atOldest = [&] {
            // The origin is read anew on each call, as a ListView may move it when rows are added
            // or their heights become known.
            const qreal top = view->property("originY").toReal();
            // One pixel off and back: if the view already stands at the top, setting the same
            // contentY again would send no change signal.
            view->setProperty("contentY", top + 1);
            view->setProperty("contentY", top);
            return feed->windowCount() == stored;
        };
        // The macro evaluates the lambda on every poll, so each poll scrolls once more until all
        // windowSize + 100 rows are in the window.
        QTRY_VERIFY_WITH_TIMEOUT(atOldest(), 20000);
        QVERIFY(feed->windowComplete());
        delete thread;
    }

    void threadWithNothingStoredOrOnTheDesk()
    {
        ChatScreenRig rig;
        rig.open();
        const auto answered = rig.desk.admin(
            "POST", QStringLiteral("/admin/terminals/%1/messages").arg(rig.terminalId),
            {{"body", "Чем помочь?"}});
        Q_UNUSED(answered);
        const auto tickets = rig.desk.admin(
            "GET", QStringLiteral("/admin/terminals/%1/tickets").arg(rig.terminalId));
        QVERIFY(!tickets.empty());
        const QString ticketId = QString::fromStdString(tickets[0]["id"].get<std::string>());
        QQuickItem *thread = qobject_cast<QQuickItem *>(
            QQmlComponent(rig.engine.get(),
                          QUrl(QStringLiteral("qrc:/qt/qml/Kestrava/Help/TicketThreadScreen.qml")))
                .createWithInitialProperties(
                    {{"ticket", QVariantMap{{"id", ticketId + QStringLiteral("-none")},
                                            {"number", 99},
                                            {"subject", QString()},
                                            {"resolution", QString()}}}}));
        QVERIFY(thread);
        thread->setParentItem(rig.root());
        auto named = [&](const char *name) { return thread->findChild<QQuickItem *>(name); };
        QVERIFY(!named("resolutionBar")->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(named("threadEmpty")->isVisible(), 10000);
        // Both outcomes are accepted: a failed request gives a text beginning with «Не удалось»,
        // an empty answer gives «Сообщений нет».
        QVERIFY(named("threadEmpty")->property("text").toString().startsWith("Не удалось") ||
                named("threadEmpty")->property("text").toString() == "Сообщений нет");
        delete thread;
    }

    void quickMessagesInServerOrderAndDisabledWhileSending()
    {
        ChatScreenRig rig;
        // The list is set before the screen opens, so its first fetch finds it. The order printer,
        // fn, net is sorted neither by code nor by title, so a client that sorted would be
        // noticed.
        rig.desk.admin(
            "PUT", "/admin/quick-messages",
            {{"items",
              {{{"code", "printer"}, {"title", "Не печатает"}, {"body", "Касса не печатает чек."}},
               {{"code", "fn"}, {"title", "<b>ФН</b>"}, {"body", "Ошибка ФН"}},
               {{"code", "net"}, {"title", "Нет сети"}, {"body", "Пропал интернет"}}}}});
        rig.open();
        QTRY_COMPARE(visibleTexts(rig, "quickMessageButton"),
                     (QStringList{"Не печатает", "<b>ФН</b>", "Нет сети"}));
        rig.desk.admin("POST", "/admin/faults",
                       {{"method", "POST"}, {"path", "/messages"}, {"delay_ms", 1500}});
        // The send is over as soon as the outbox holds it, too quickly to poll: the buttons are
        // looked at the moment it starts.
        QList<bool> enabledWhileSending;
        // Connected after the screen has opened. Slots run in the order they were connected, so
        // what the screen itself tied to this signal has already reacted when the buttons are
        // read.
        QObject::connect(rig.chat, &ChatScreenController::sendingChanged, rig.chat, [&] {
            if (!rig.chat->sending())
                return;
            for (QQuickItem *button : rig.all("quickMessageButton"))
                enabledWhileSending << button->isEnabled();
        });
        rig.click(rig.all("quickMessageButton").value(2));
        // Three values mean one start with three buttons; a second start would have added three
        // more.
        QTRY_COMPARE(enabledWhileSending, (QList<bool>{false, false, false}));
        QTRY_VERIFY_WITH_TIMEOUT(!rig.chat->sending(), 10000);
        for (QQuickItem *button : rig.all("quickMessageButton"))
            QVERIFY(button->isEnabled());
        QTRY_COMPARE_WITH_TIMEOUT(rig.deskMessages().size(), size_t(1), 10000);
        QVERIFY(rig.deskMessages()[0]["body"] == "Пропал интернет");
    }

    void noQuickMessagesTakeNoRoom()
    {
        ChatScreenRig rig;
        // The desk offers a few canned messages of its own until told otherwise.
        rig.desk.admin("PUT", "/admin/quick-messages",
                       {{"items", nlohmann::ordered_json::array()}});
        rig.open();
        QQuickItem *bar = rig.find("quickMessageBar");
        QVERIFY(bar);
        QVERIFY(!bar->isVisible());
        // Hidden is not enough: an invisible item can keep its height and leave a gap beside it.
        QCOMPARE(bar->height(), 0.0);
    }

    void serverTextsShowAsWritten()
    {
        ChatScreenRig rig({}, QStringLiteral("<b>Ромашка</b>"));
        const QTime now = QTime::currentTime();
        const auto hhmm = [](QTime t) { return t.toString("HH:mm").toStdString(); };
        // The window starts in an hour and ends in two, so now lies outside it: at 14:20 it is
        // 15:20 to 16:20. QTime wraps at midnight, so 22:30 gives 23:30 to 00:30.
        const nlohmann::ordered_json hours = {{"from", hhmm(now.addSecs(3600))},
                                              {"to", hhmm(now.addSecs(7200))}};
        rig.desk.admin("PATCH", "/admin/settings",
                       {{"offhours_notice", "<img src=\"http://127.0.0.1:1/x.png\"> Ответим утром"},
                        {"support_hours", hours}});
        signIn(rig);
        rig.open();
        rig.desk.admin("POST", QStringLiteral("/admin/terminals/%1/messages").arg(rig.terminalId),
                       {{"body", "<b>жирный</b> https://example.org/a?b=1&c=2"},
                        {"author_name", "<i>Ирина</i>"}});
        rig.click(rig.find("refreshButton"));
        QTRY_VERIFY_WITH_TIMEOUT(rig.showsText("bubbleAuthor", QStringLiteral("<i>Ирина</i>")),
                                 10000);
        QVERIFY(rig.shown("supportHoursNotice"));
        QCOMPARE(rig.find("supportHoursText")->property("text").toString(),
                 QStringLiteral("<img src=\"http://127.0.0.1:1/x.png\"> Ответим утром"));
        QVERIFY(rig.showsText("panelOrganization", QStringLiteral("<b>Ромашка</b>")));
        // The text property returns the markup in any format, so the comparisons above cannot tell
        // how it is drawn. The format shows that the tags appear as characters.
        for (const char *name : {"bubbleAuthor", "supportHoursText", "panelOrganization"})
            QCOMPARE(rig.find(name)->property("textFormat").toInt(), int(Qt::PlainText));
        // The body keeps its link but shows the markup as characters.
        const QString html = rig.find("bubbleText")->property("text").toString();
        // The bubble text is HTML, so the angle brackets of the message's own tags must arrive as
        // entities, and so must the ampersand in the link's query.
        QVERIFY(html.contains("&lt;b&gt;жирный&lt;/b&gt;"));
        QVERIFY(html.contains("<a href=\"https://example.org/a?b=1&amp;c=2\">"));
    }

    void draftSurvivesRebuildingTheScreen()
    {
        ChatScreenRig rig;
        rig.open();
        const QString file = QDir(QDir::tempPath()).filePath("draft-attachment.txt");
        QFile(file).open(QIODevice::WriteOnly);
        rig.type(QStringLiteral("Не закрывается смена"));
        rig.chat->addFiles({QUrl::fromLocalFile(file)});
        // The screen must not be torn down until the draft has reached the store, so the store is
        // polled first.
        QTRY_VERIFY_WITH_TIMEOUT(
            !jobs(rig.store()).getSync(ComposerDraft::storeKey).result().value_or("").isEmpty(),
            5000);

        // The view goes first: its items belong to the engine that is reset next. The container
        // stays, and with it the ChatScreenController.
        rig.view.reset();
        rig.engine.reset();
        rig.open();
        QTRY_COMPARE(rig.fieldText(), QStringLiteral("Не закрывается смена"));
        QCOMPARE(rig.draft()->files(), QStringList{file});

        // The next start has only the store to go by.
        rig.view.reset();
        rig.engine.reset();
        // Dropping the controller makes the container build a new one, which cannot carry the
        // draft over in memory. It is done after the view and engine, which use the old one.
        rig.container.invalidate<ChatScreenController>();
        rig.open();
        QTRY_COMPARE(rig.fieldText(), QStringLiteral("Не закрывается смена"));
        QCOMPARE(rig.draft()->files(), QStringList{file});
    }

    // The draft lives in the terminal's store: it is there when the session ends, and a register
    // paired again with another terminal starts with that terminal's draft, not the last one's.
    void draftStaysWithItsTerminal()
    {
        ChatScreenRig rig;
        signIn(rig);
        rig.open();
        rig.type(QStringLiteral("Черновик первой кассы"));
        AuthController &auth = rig.container.get<AuthController>();
        rig.desk.admin("POST", QStringLiteral("/admin/terminals/%1/revoke").arg(rig.terminalId));
        QTRY_COMPARE_WITH_TIMEOUT(auth.variant(), AuthController::Variant::Unpaired, 10000);
        QTRY_COMPARE(storedDraftText(rig), QStringLiteral("Черновик первой кассы"));

        // An unpaired register gets a pairing code. It has to arrive before the desk can be told
        // to bind it.
        QTRY_VERIFY_WITH_TIMEOUT(!auth.code().isEmpty(), 10000);
        rig.desk.admin("POST", "/admin/pairing-requests/" + auth.code() + "/bind");
        QTRY_COMPARE_WITH_TIMEOUT(auth.variant(), AuthController::Variant::SignedIn, 10000);
        QTRY_COMPARE(rig.fieldText(), QString());
        // rig.store() now means the new terminal's store, so an empty text here shows that the
        // first draft was not copied across.
        QCOMPARE(storedDraftText(rig), QString());
        rig.type(QStringLiteral("Вторая касса"));
        QTRY_COMPARE_WITH_TIMEOUT(storedDraftText(rig), QStringLiteral("Вторая касса"), 5000);
    }
};

QTEST_MAIN(ChatPanelsTest)
#include "tst_chat_panels.moc"
