// The real chat screen, offscreen, over a real store file and the real desk, driven by keys and
// the mouse.
#include "chat/presentation/ChatScreenRig.h"
#include "features/diagnostics/Diagnostics.h"
#include "platform/DesktopShell.h"
#include "platform/TempCopies.h"
#include "support/LogWatch.h"

#include <QClipboard>
#include <QDropEvent>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QRandomGenerator>
#include <QRegularExpression>

namespace {

QDateTime minutesAgo(int minutes)
{
    // Counted back from no earlier than 03:00, so that a test run just after midnight does not
    // spread its messages over two days.
    const QDateTime now = QDateTime::currentDateTime();
    // At 00:10 the base is 03:00 of the same day, and 120 minutes back from it is 01:00, still
    // today. This holds up to 180 minutes; the largest argument used in these tests is 120.
    const QDateTime early(now.date(), QTime(3, 0));
    return std::max(now, early).addSecs(-60 * minutes);
}

// Counts the GET requests whose query has the key, whatever its value. With "before" it picks out
// the requests for older pages and leaves out plain fetches and posted messages.
int count(const nlohmann::ordered_json &requests, const char *queryKey)
{
    int n = 0;
    for (const auto &entry : requests) {
        if (entry["method"] == "GET" && entry["query"].contains(queryKey))
            ++n;
    }
    return n;
}

// Writes a file into the temporary folder and returns its path. An older file of that name is
// overwritten, and the QFile closes as the function ends, so the caller finds the bytes on disk.
QString writeFile(const QString &name, const QByteArray &bytes)
{
    const QString path = QDir(QDir::tempPath()).filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
}

// Lists bare names, not paths, so callers join them with TempCopies::folder() again. A folder that
// does not exist gives an empty list.
QStringList screenshotsInTemp()
{
    return QDir(TempCopies::folder()).entryList({QStringLiteral("screenshot-*")}, QDir::Files);
}

} // namespace

class ChatScreenTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { AppLog::init(); }

    // Qt Test calls this before each test function. The clipboard and the screenshot files outlive
    // a rig, so they are cleared here and a paste test starts without leftovers of an earlier one.
    void init()
    {
        for (const QString &name : screenshotsInTemp())
            QFile::remove(QDir(TempCopies::folder()).filePath(name));
        QGuiApplication::clipboard()->clear();
    }

    void keysTypedWhenTheChatOpensReachTheComposer()
    {
        ChatScreenRig rig;
        rig.open();
        // The keys go to the window and no field is clicked first, so they arrive only if the
        // composer took the focus when the screen opened. Without a modifier the letters are lower
        // case.
        for (const Qt::Key key : {Qt::Key_O, Qt::Key_K})
            QTest::keyClick(rig.view.get(), key);
        QCOMPARE(rig.fieldText(), QStringLiteral("ok"));
    }

    void enterOnAnEmptyFieldDoesNothing()
    {
        ChatScreenRig rig;
        rig.open();
        QVERIFY(rig.shown("emptyChat"));
        rig.type(QStringLiteral("   "));
        QTest::keyClick(rig.view.get(), Qt::Key_Return);
        // There is no event to poll for when nothing should happen, so a wrong send gets 100 ms to
        // show itself.
        QTest::qWait(100);
        // The three spaces stay: an ignored Enter must not clear the field as a real send does.
        QCOMPARE(rig.fieldText(), QStringLiteral("   "));
        QVERIFY(!rig.chat->sending());
        QVERIFY(rig.storedMessages().empty());
    }

    void conversationWithTheDesk()
    {
        ChatScreenRig rig;
        rig.open();
        QCOMPARE(rig.controller->state(), ChatController::State::Done);
        QVERIFY(!rig.shown("connectionBanner"));
        rig.type(QStringLiteral("Касса зависла на закрытии смены"));
        QTest::keyClick(rig.view.get(), Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(rig.deskMessages().size(), size_t(1), 10000);
        QVERIFY(rig.deskMessages()[0]["body"] == "Касса зависла на закрытии смены");

        // The agent answers; without a push connection the refresh button brings it in.
        rig.desk.admin("POST", QStringLiteral("/admin/terminals/%1/messages").arg(rig.terminalId),
                       {{"body", "Перезагрузите, пожалуйста, ФР"}, {"author_name", "Ирина"}});
        rig.click(rig.find("refreshButton"));
        // Three rows for two messages: the feed also holds a row for the day. Row 0 is the newest,
        // so the answer is read from there.
        QTRY_COMPARE_WITH_TIMEOUT(rig.feed->rowCount(), 3, 10000);
        const QModelIndex newest = rig.feed->index(0);
        QCOMPARE(newest.data(MessageFeedModel::BodyRole).toString(),
                 QStringLiteral("Перезагрузите, пожалуйста, ФР"));
        QCOMPARE(newest.data(MessageFeedModel::AuthorNameRole).toString(), QStringLiteral("Ирина"));
        QVERIFY(!newest.data(MessageFeedModel::MineRole).toBool());
        QTRY_VERIFY(rig.showsText("bubbleAuthor", QStringLiteral("Ирина")));
        QVERIFY(rig.showsText("bubbleText", QStringLiteral("Перезагрузите, пожалуйста, ФР")));

        // Opening the window from the tray or a notification brings the chat up to date too.
        rig.desk.admin("POST", QStringLiteral("/admin/terminals/%1/messages").arg(rig.terminalId),
                       {{"body", "Получилось?"}, {"author_name", "Ирина"}});
        // The signal is emitted directly, with no tray involved and no click on refresh, so the
        // fourth row comes from the reaction to it.
        emit DesktopShell::instance().openChatRequests();
        QTRY_COMPARE_WITH_TIMEOUT(rig.feed->rowCount(), 4, 10000);
    }

    // The first frame that shows the stored conversation goes to the log once per screen, with
    // the feed's entries on it; new messages do not repeat it.
    void historyOnScreenIsLoggedOnce()
    {
        const QString prefix = QStringLiteral("INFO [ui] чат: переписка на экране, записей ");
        const auto traces = [&](const LogWatch &log) {
            int n = 0;
            for (const QString &line : log.lines())
                n += line.startsWith(prefix) ? 1 : 0;
            return n;
        };
        // The watch starts before the rig, so lines written while the screen opens are caught.
        LogWatch log;
        ChatScreenRig rig;
        rig.open();
        QTRY_COMPARE(traces(log), 1);
        QVERIFY(log.contains(prefix + QString::number(rig.feed->rowCount())));

        rig.type(QStringLiteral("Чек не печатается"));
        QTest::keyClick(rig.view.get(), Qt::Key_Return);
        QTRY_VERIFY(rig.feed->rowCount() > 0);
        QTest::qWait(200);
        QCOMPARE(traces(log), 1);
    }

    void enterSendsTrimmedTextAndClearsTheField()
    {
        ChatScreenRig rig;
        rig.open();
        rig.type(QStringLiteral("  Не печатает чек \n"));
        QTest::keyClick(rig.view.get(), Qt::Key_Return);
        // The field is cleared while the key press is handled, so no polling here; the write to
        // the store comes later and is polled.
        QCOMPARE(rig.fieldText(), QString());
        QTRY_COMPARE(rig.storedBodies(), QStringList{QStringLiteral("Не печатает чек")});
        QTRY_VERIFY(!rig.chat->sending());
        // It went to the desk and came back as the server's row, in the feed as a bubble.
        QTRY_COMPARE(rig.deskMessages().size(), size_t(1));
        QVERIFY(rig.deskMessages()[0]["body"] == "Не печатает чек");
        // A message is stored under a local: id at first. The prefix disappears when the server's
        // row takes its place, which shows the whole round trip is done.
        QTRY_VERIFY(!rig.storedMessages().front().id.startsWith(QLatin1String("local:")));
        QVERIFY(rig.shown("messageFeed"));
        QVERIFY(!rig.shown("emptyChat"));

        // The keypad's Enter sends too, auto-repeat as well; neither reaches the field.
        rig.type(QStringLiteral("Второе"));
        QTest::keyClick(rig.view.get(), Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(rig.fieldText(), QString());
        QTRY_COMPARE(rig.storedBodies().size(), 2);
        // Enter does nothing while a send is running, so the third message has to wait for the
        // second.
        QTRY_VERIFY(!rig.chat->sending());
        rig.type(QStringLiteral("Третье"));
        // keyClick() cannot mark a key as auto-repeated, so the event is built by hand with the
        // last argument true. sendEvent() delivers it before returning, which lets it live on the
        // stack.
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"),
                         true);
        QCoreApplication::sendEvent(rig.view.get(), &repeat);
        QCOMPARE(rig.fieldText(), QString());
        QTRY_COMPARE(rig.storedBodies().size(), 3);
    }

    void shiftEnterBreaksTheLine()
    {
        ChatScreenRig rig;
        rig.open();
        rig.type(QStringLiteral("Строка"));
        QTest::keyClick(rig.view.get(), Qt::Key_Return, Qt::ShiftModifier);
        // Typing after the break shows that the cursor moved to the new line. Latin letters are
        // used because keyClick() takes a plain char.
        for (const char c : {'t', 'w', 'o'})
            QTest::keyClick(rig.view.get(), c);
        QCOMPARE(rig.fieldText(), QStringLiteral("Строка\ntwo"));
        QTest::qWait(100);
        QVERIFY(rig.storedMessages().empty());
        QVERIFY(!rig.chat->sending());
    }

    void enterWhileSendingDoesNothing()
    {
        ChatScreenRig rig;
        rig.open();
        // The composer is busy while the message's picture is prepared: noise re-encodes slowly.
        QImage noise(3200, 2400, QImage::Format_RGB32);
        // The fixed seed gives the same picture on each run, so the work of preparing it does not
        // depend on chance.
        QRandomGenerator random(5);
        for (int y = 0; y < noise.height(); ++y) {
            // RGB32 keeps a pixel in 32 bits with the top byte unused; the OR in the loop sets
            // that byte to ff, as the format expects. At 3200 by 2400 this makes about 30.7
            // million bytes of noise.
            auto *line = reinterpret_cast<quint32 *>(noise.scanLine(y));
            for (int x = 0; x < noise.width(); ++x)
                line[x] = random.generate() | 0xff000000u;
        }
        const QString picture = QDir::home().filePath(QStringLiteral("экран.bmp"));
        QVERIFY(noise.save(picture, "BMP"));
        rig.chat->addFiles({QUrl::fromLocalFile(picture)});
        rig.type(QStringLiteral("Первое"));
        QTest::keyClick(rig.view.get(), Qt::Key_Return);
        QTRY_VERIFY(rig.chat->sending());
        auto *send = rig.find("sendButton");
        QVERIFY(!send->isEnabled());

        // The field stays editable during a send, so the next message can be written already. Both
        // Enter and the disabled button are tried, and neither may take the text.
        rig.type(QStringLiteral("Второе"));
        QTest::keyClick(rig.view.get(), Qt::Key_Return);
        rig.click(send);
        QCOMPARE(rig.fieldText(), QStringLiteral("Второе"));

        QTRY_VERIFY_WITH_TIMEOUT(!rig.chat->sending(), 20000);
        QVERIFY(send->isEnabled());
        // One body only: the second attempt was dropped, not queued for later.
        QCOMPARE(rig.storedBodies(), QStringList{QStringLiteral("Первое")});
        QTRY_COMPARE_WITH_TIMEOUT(rig.deskMessages().size(), size_t(1), 20000);
    }

    void onePendingFileAndNoTextSendsTheFile()
    {
        ChatScreenRig rig;
        rig.open();
        const QString path = writeFile(QStringLiteral("касса.txt"), "чек 42");
        // Only local files become attachments: the web address in the same list is skipped, and
        // the draft keeps one name.
        rig.chat->addFiles({QUrl::fromLocalFile(path), QUrl(QStringLiteral("https://x.ru/a"))});
        QCOMPARE(rig.draft()->fileNames(), QStringList{QStringLiteral("касса.txt")});
        QTRY_VERIFY(rig.shown("pendingChips"));

        rig.field()->forceActiveFocus();
        QTest::keyClick(rig.view.get(), Qt::Key_Return);
        QVERIFY(rig.draft()->files().isEmpty());
        QTRY_VERIFY(!rig.shown("pendingChips"));
        QTRY_COMPARE_WITH_TIMEOUT(rig.deskMessages().size(), size_t(1), 10000);
        const auto sent = rig.deskMessages()[0];
        // A message without text has a null body, not an empty string.
        QVERIFY(sent["body"].is_null());
        QCOMPARE(sent["attachments"].size(), size_t(1));
        QVERIFY(sent["attachments"][0]["name"] == "касса.txt");
        // The bubble shows the file's name.
        QTRY_VERIFY(rig.find<QQuickItem>("attachmentName"));
        QTRY_COMPARE(rig.find<QQuickItem>("attachmentName")->property("text").toString(),
                     QStringLiteral("касса.txt"));
    }

    void chipsCrossRemovesOneFile()
    {
        ChatScreenRig rig;
        rig.open();
        const QString a = writeFile(QStringLiteral("a.txt"), "a");
        const QString b = writeFile(QStringLiteral("b.txt"), "b");
        rig.chat->addFiles({QUrl::fromLocalFile(a), QUrl::fromLocalFile(b)});
        QTRY_COMPARE(rig.all("pendingChip").size(), 2);
        // Before the row is laid out the chips can lie on top of each other, and a click would hit
        // the wrong cross. Waiting for different x positions rules that out.
        QTRY_VERIFY(rig.all("pendingChip").last()->mapToScene({}).x() >
                    rig.all("pendingChip").first()->mapToScene({}).x());
        rig.click(rig.all("pendingChipRemove").first());
        QCOMPARE(rig.draft()->fileNames(), QStringList{QStringLiteral("b.txt")});
    }

    void pasteOfAnImageAddsAScreenshotChip()
    {
        ChatScreenRig rig;
        rig.open();
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::red);
        QGuiApplication::clipboard()->setImage(image);

        rig.type(QString());
        QTest::keyClick(rig.view.get(), Qt::Key_V, Qt::ControlModifier);
        QTRY_COMPARE(rig.draft()->fileNames().size(), 1);
        // A second picture within the same second gets a file of its own.
        QTest::keyClick(rig.view.get(), Qt::Key_V, Qt::MetaModifier);
        QTRY_COMPARE(rig.draft()->fileNames().size(), 2);

        // Two pictures taken at 10:15:30 need different names: endings T10-15-30.png and
        // T10-15-30-2.png both fit the pattern, the last number being optional. Hyphens stand
        // between the time's parts in place of colons.
        const QRegularExpression name(
            QStringLiteral(R"(^screenshot-\d{4}-\d\d-\d\dT\d\d-\d\d-\d\d(-\d+)?\.png$)"));
        const QStringList names = rig.draft()->fileNames();
        for (const QString &chip : names)
            QVERIFY2(name.match(chip).hasMatch(), qPrintable(chip));
        QVERIFY(names[0] != names[1]);
        for (const QString &path : rig.draft()->files()) {
            QVERIFY(QImage(path).size() == QSize(40, 30));
        }
        QCOMPARE(rig.find("pendingChipName")->property("text").toString(), names[0]);
    }

    // A picture that cannot be saved: the cashier gets the brief notice, the pending files stay,
    // and the failure is kept for the diagnostics screen.
    void failedPasteIsRecordedForDiagnostics()
    {
        ChatScreenRig rig;
        rig.open();
        // The file itself is not created here; only its name in the draft is checked, to show that
        // a failed paste leaves earlier files pending.
        rig.chat->addFiles({QUrl::fromLocalFile(QStringLiteral("/tmp/before.txt"))});
        // A file stands where the client's folder would be, and the temporary folder for a fresh
        // one is a file too.
        const QString ours = TempCopies::folder();
        QVERIFY(QDir(ours).removeRecursively());
        QFile blocker(ours);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        QTemporaryDir folder;
        QFile tmpBlocker(folder.filePath("not-a-folder"));
        QVERIFY(tmpBlocker.open(QIODevice::WriteOnly));
        // The old value is kept with the difference between unset and empty: isNull() is true only
        // when the variable did not exist, and then it is removed again below, not set to nothing.
        const QByteArray savedTmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", folder.filePath("not-a-folder").toUtf8());
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::blue);
        QGuiApplication::clipboard()->setImage(image);
        Diagnostics::reset();

        // Called directly, not through a key press, so that the failure is complete when await()
        // returns.
        await(rig.chat->pasteFromClipboard());
        // The variable belongs to the whole process and is restored before the next check: a
        // failing check leaves the function at once, and later tests would inherit the bad path.
        if (savedTmp.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", savedTmp);
        // With the blocking file gone, the client's folder can be created again by later tests.
        QVERIFY(blocker.remove());
        QCOMPARE(rig.chat->notice(), QStringLiteral("Не удалось вставить картинку из буфера"));
        QCOMPARE(rig.draft()->fileNames(), QStringList{QStringLiteral("before.txt")});
        QVERIFY(Diagnostics::lastError());
        QVERIFY2(Diagnostics::lastError()->contains(
                     QStringLiteral("Не удалось сохранить картинку из буфера")),
                 qPrintable(*Diagnostics::lastError()));
    }

    void pasteOfCopiedFilesAddsOneChipEach()
    {
        ChatScreenRig rig;
        rig.open();
        const QString a = writeFile(QStringLiteral("акт.pdf"), "%PDF");
        const QString b = writeFile(QStringLiteral("фото.jpg"), "\xFF\xD8\xFF");
        // Allocated with new because the clipboard takes ownership in setMimeData().
        auto *data = new QMimeData;
        data->setUrls({QUrl::fromLocalFile(a), QUrl::fromLocalFile(b)});
        // The data offers a picture beside the file addresses. The files must win: one chip for
        // each, in the order given, and no screenshot. The picture's pixels are left unset, as it
        // is not meant to be used.
        QImage image(10, 10, QImage::Format_RGB32);
        data->setImageData(image);
        QGuiApplication::clipboard()->setMimeData(data);

        rig.type(QString());
        QTest::keyClick(rig.view.get(), Qt::Key_V, Qt::ControlModifier);
        QTRY_COMPARE(rig.draft()->fileNames(),
                     (QStringList{QStringLiteral("акт.pdf"), QStringLiteral("фото.jpg")}));
        QCOMPARE(screenshotsInTemp(), QStringList());
    }

    void dragOverShowsAndHidesTheOverlay()
    {
        ChatScreenRig rig;
        rig.open();
        auto *overlay = rig.find("dropOverlay");
        QVERIFY(!overlay->isVisible());
        const QString path = writeFile(QStringLiteral("схема.png"), "\x89PNG");
        // The drag events below keep only a pointer to this object, so it has to live until the
        // last of them has been delivered.
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(path)});
        // The events carry window coordinates, so a point 200 by 200 inside the chat column is
        // mapped first.
        const QPoint inside = rig.find("chatColumn")->mapToScene({200, 200}).toPoint();

        QDragEnterEvent enter(inside, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(rig.view.get(), &enter);
        QTRY_VERIFY(overlay->isVisible());
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(rig.view.get(), &leave);
        QTRY_VERIFY(!overlay->isVisible());

        // The leave ended the first drag. A drop needs a drag in progress, so a new one enters
        // before it.
        QDragEnterEvent again(inside, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(rig.view.get(), &again);
        QTRY_VERIFY(overlay->isVisible());
        QDropEvent drop(inside, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(rig.view.get(), &drop);
        QTRY_VERIFY(!overlay->isVisible());
        QCOMPARE(rig.draft()->fileNames(), QStringList{QStringLiteral("схема.png")});
    }

    void openTicketFeedAndNoBar()
    {
        ChatScreenRig rig;
        ChatDatabase &db = rig.store();
        await([&]() -> QCoro::Task<> {
            co_await jobs(db).upsert(Seed::ticket("t7", 7, "open", minutesAgo(5)));
            co_await jobs(db).upsert(Seed::ticket("t5", 5, "closed", minutesAgo(60), "Решено"));
            co_await jobs(db).upsert(
                Seed::message("m5", 1, "support", "старое", minutesAgo(70), "t5"));
            co_await jobs(db).upsert(
                Seed::message("m0", 2, "system", "Добро пожаловать", minutesAgo(65)));
            co_await jobs(db).upsert(
                Seed::message("m7", 3, "support", "новое", minutesAgo(6), "t7"));
        }());
        rig.open();
        // Newest first. m5 belongs to the closed ticket and is left out, m0 has no ticket and
        // stays, and the day's row stands after the oldest message of that day.
        QCOMPARE(rig.feedKeys(), (QStringList{"m7", "m0", "day:m0"}));
        QVERIFY(!rig.shown("closedTicketBar"));
        // The open ticket is followed from the first list on (a restart with a ticket open).
        QCOMPARE(rig.followedTicket(), QStringLiteral("t7"));
    }

    void closedTicketWithResolutionGivesTheBar()
    {
        ChatScreenRig rig;
        ChatDatabase &db = rig.store();
        await([&]() -> QCoro::Task<> {
            co_await jobs(db).upsert(
                Seed::ticket("t5", 5, "closed", minutesAgo(60), "Заменили ФН"));
            co_await jobs(db).upsert(
                Seed::message("m5", 1, "support", "готово", minutesAgo(61), "t5"));
        }());
        rig.open();
        // The only stored message belongs to the closed ticket, so the chat counts as empty
        // although the store is not.
        QVERIFY(rig.shown("emptyChat"));
        QVERIFY(!rig.shown("messageFeed"));
        QVERIFY(rig.shown("closedTicketBar"));
        QCOMPARE(rig.find("closedTicketText")->property("text").toString(),
                 QStringLiteral("Обращение №5 закрыто: Заменили ФН.\nПереписка — в истории "
                                "обращений справа. Напишите — откроем новое."));
        QCOMPARE(rig.followedTicket(), QString());

        // Support opens a new ticket: its messages show, the bar goes, the new ticket is followed.
        await([&]() -> QCoro::Task<> {
            co_await jobs(db).upsert(Seed::ticket("t9", 9, "open", minutesAgo(1)));
            co_await jobs(db).upsert(
                Seed::message("m9", 2, "support", "слушаю", minutesAgo(1), "t9"));
        }());
        // m9 appears with its own day row, and m5 stays out: a new ticket does not bring the
        // closed one's messages back.
        QTRY_COMPARE(rig.feedKeys(), (QStringList{"m9", "day:m9"}));
        QTRY_VERIFY(!rig.shown("closedTicketBar"));
        QCOMPARE(rig.followedTicket(), QStringLiteral("t9"));
    }

    void offlineShowsTheCloud()
    {
        ChatScreenRig rig;
        rig.open();
        // No realtime bridge is attached: there is no connection.
        QVERIFY(rig.shown("offlineCloud"));
        rig.chat->setRealtimeStatus(RealtimeStatus::connected);
        QTRY_VERIFY(!rig.shown("offlineCloud"));
        rig.chat->setRealtimeStatus(RealtimeStatus::offline);
        QTRY_VERIFY(rig.shown("offlineCloud"));
        QVERIFY(!rig.shown("typingLine"));
        // The typing line does not wait for a connection: it shows although the status is still
        // offline.
        rig.chat->setSupportTyping(true);
        QTRY_VERIFY(rig.shown("typingLine"));
        QCOMPARE(rig.find("typingLine")->property("text").toString(),
                 QStringLiteral("Саппорт печатает…"));
    }

    void failedSyncShowsTheBannerUntilARefreshWorks()
    {
        ChatScreenRig rig;
        rig.desk.admin("POST", "/admin/faults",
                       {{"method", "GET"}, {"path", "/messages"}, {"status", 503}});
        rig.open();
        QCOMPARE(rig.controller->state(), ChatController::State::Failed);
        QTRY_VERIFY(rig.shown("connectionBanner"));
        // The failing first step skipped the rest of the sync.
        QCOMPARE(rig.requests("/api/v1/tickets").size(), size_t(0));
        QCOMPARE(rig.requests("/api/v1/quick-messages").size(), size_t(0));
        // A refresh first clears the failure: the banner goes while it runs.
        rig.desk.admin("POST", "/admin/faults",
                       {{"method", "GET"}, {"path", "/messages"}, {"delay_ms", 600}});
        // The refresh is held up for 600 ms, which leaves time to see Loading right after the
        // click and the banner disappearing while the request runs.
        rig.click(rig.find("bannerRetry"));
        QCOMPARE(rig.controller->state(), ChatController::State::Loading);
        QTRY_VERIFY(!rig.shown("connectionBanner"));
    }

    void failedMessageOffersRetryAndDiscard()
    {
        ChatScreenRig rig;
        ChatDatabase &db = rig.store();
        await([&]() -> QCoro::Task<> {
            MessagePatch failed =
                Seed::message("local:f", std::nullopt, "terminal", "не ушло", minutesAgo(1));
            failed.clientMessageId = QStringLiteral("1b4e28ba-2fa1-4d2b-883f-0016d3cca427");
            failed.status = MessageStatus::failed;
            co_await jobs(db).upsert(failed);
        }());
        // Keep it failed through the first sync's delivery pass.
        rig.desk.admin("POST", "/admin/faults",
                       {{"method", "POST"}, {"path", "/messages"}, {"status", 422}});
        rig.open();
        QTRY_VERIFY(rig.shown("retryLink"));
        QVERIFY(rig.shown("discardButton"));
        // The catch-up after the push connection comes up sends it once more (and fails again):
        // while that attempt runs the button is hidden and a click misses, so it is clicked again
        // whenever it shows until the message is gone.
        QTRY_VERIFY([&] {
            if (rig.shown("discardButton"))
                rig.click(rig.find("discardButton"));
            return rig.storedMessages().empty();
        }());
        QTRY_VERIFY(rig.shown("emptyChat"));
    }

    void scrollingNearTheOldestEndAsksForOnePage()
    {
        ChatScreenRig rig;
        ChatDatabase &db = rig.store();
        await([&]() -> QCoro::Task<> {
            for (int i = 0; i < 60; ++i)
                co_await jobs(db).upsert(
                    Seed::message(QStringLiteral("s%1").arg(i), 1000 + i, "support",
                                  QStringLiteral("Сообщение %1").arg(i), minutesAgo(120 - i)));
        }());
        rig.open(QSize(1000, 500));
        auto *feed = rig.find<QQuickItem>("messageFeed");
        // The feed opens at its newest end. With more than two views of content, the oldest end is
        // far enough away that opening alone asks for no older page.
        QTRY_VERIFY(feed->property("contentHeight").toReal() > feed->height() * 2);
        QCOMPARE(count(rig.requests("/api/v1/messages"), "before"), 0);

        // The page is slow to come: every scroll event meanwhile asks for nothing more.
        rig.desk.admin("POST", "/admin/faults",
                       {{"method", "GET"}, {"path", "/messages"}, {"delay_ms", 800}});
        const qreal originY = feed->property("originY").toReal();
        for (int step = 0; step < 5; ++step) {
            // Moves from 150 to 70 pixels from the oldest end in steps of 20. With 20 ms after
            // each step, all five fall within the 800 ms the page takes.
            feed->setProperty("contentY", originY + 150 - step * 20);
            QTest::qWait(20);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!rig.controller->loadingOlder(), 5000);
        const auto asked = rig.requests("/api/v1/messages");
        QCOMPARE(count(asked, "before"), 1);
        // The desk had nothing older: the controller stops asking.
        QVERIFY(!rig.controller->hasMore());
        // Away and back again, so that the view reaches the oldest end once more; hasMore() being
        // false must hold the request back.
        feed->setProperty("contentY", originY + 400);
        feed->setProperty("contentY", originY);
        QTest::qWait(100);
        QCOMPARE(count(rig.requests("/api/v1/messages"), "before"), 1);
    }

    void newMessageKeepsTheReadersPlace()
    {
        ChatScreenRig rig;
        ChatDatabase &db = rig.store();
        await([&]() -> QCoro::Task<> {
            for (int i = 0; i < 40; ++i)
                co_await jobs(db).upsert(
                    Seed::message(QStringLiteral("s%1").arg(i), i + 1, "support",
                                  QStringLiteral("Сообщение %1").arg(i), minutesAgo(100 - i)));
        }());
        rig.open(QSize(1000, 500));
        auto *feed = rig.find<QQuickItem>("messageFeed");
        QTRY_VERIFY(feed->property("atYEnd").toBool());

        // At the bottom, a new message shows at once.
        jobs(db)
            .upsert(Seed::message("s40", 41, "support", "новое внизу", minutesAgo(1)))
            .waitForFinished();
        QTRY_COMPARE(rig.feedKeys().first(), QStringLiteral("s40"));
        QTest::qWait(50);
        QVERIFY(feed->property("atYEnd").toBool());

        // Reading older history (the wheel, as the cashier would): what is on screen stays put.
        const QPointF over = feed->mapToScene({feed->width() / 2, feed->height() / 2});
        for (int i = 0; i < 4; ++i) {
            // An angle delta of 120 is one notch of a usual wheel, and a positive value scrolls
            // up, towards older messages.
            QWheelEvent wheel(over, rig.view->mapToGlobal(over), {}, {0, 120}, Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(rig.view.get(), &wheel);
        }
        // The view can glide on after the wheel. A position read before it has stopped would
        // differ from the later one without any new message.
        QTRY_VERIFY(!feed->property("moving").toBool());
        QTest::qWait(100);
        const qreal readingAt = feed->property("contentY").toReal();
        QVERIFY(!feed->property("atYEnd").toBool());
        // childAt() takes coordinates of the content item, so readingAt + 100 is the row 100
        // pixels below the view's top edge.
        const QQuickItem *before =
            qobject_cast<QQuickItem *>(qvariant_cast<QQuickItem *>(feed->property("contentItem"))
                                           ->childAt(10, readingAt + 100));
        jobs(db)
            .upsert(Seed::message("s41", 42, "support", "ещё новое", minutesAgo(0)))
            .waitForFinished();
        QTRY_COMPARE(rig.feedKeys().first(), QStringLiteral("s41"));
        QTest::qWait(50);
        // An equal contentY is not enough, since rows could move beneath it; the same item at the
        // same place, compared below, shows that the picture did not shift.
        QCOMPARE(feed->property("contentY").toReal(), readingAt);
        QVERIFY(!feed->property("atYEnd").toBool());
        const QQuickItem *after =
            qobject_cast<QQuickItem *>(qvariant_cast<QQuickItem *>(feed->property("contentItem"))
                                           ->childAt(10, readingAt + 100));
        QCOMPARE(after, before);
    }

    void pushConnectionOutlivesTheScreen()
    {
        ChatScreenRig rig;
        AuthController &auth = rig.container.get<AuthController>();
        // Signing in comes first: the push connection belongs to the signed-in session, and the
        // bridge is expected as soon as the screen is open.
        auth.start();
        QTRY_COMPARE_WITH_TIMEOUT(auth.variant(), AuthController::Variant::SignedIn, 10000);
        const nlohmann::ordered_json answered = rig.desk.admin(
            "POST", QStringLiteral("/admin/terminals/%1/messages").arg(rig.terminalId),
            {{"body", "Чем помочь?"}, {"author_name", "Ирина"}});
        const QString ticket = QString::fromStdString(answered["ticket"]["id"].get<std::string>());
        rig.open();
        QVERIFY(rig.container.get<ChatRealtimeSession>().bridge());

        // The ticket already open when the chat opens is followed from the start.
        QTRY_VERIFY_WITH_TIMEOUT(!rig.chat->offline(), 10000);
        QVERIFY(!rig.shown("offlineCloud"));
        // Read from the desk's list of channels, so the subscription is confirmed by the other
        // side and not just requested by the client.
        QTRY_VERIFY_WITH_TIMEOUT(rig.deskChannels().contains("private-ticket." + ticket), 10000);

        rig.desk.admin("POST", QStringLiteral("/admin/terminals/%1/typing").arg(rig.terminalId),
                       {{"name", "Ирина"}});
        QTRY_VERIFY(rig.shown("typingLine"));

        // A pushed answer shows without a refresh.
        rig.desk.admin("POST", QStringLiteral("/admin/terminals/%1/messages").arg(rig.terminalId),
                       {{"body", "Уже смотрим"}, {"author_name", "Ирина"}});
        QTRY_VERIFY_WITH_TIMEOUT(rig.showsText("bubbleText", QStringLiteral("Уже смотрим")), 10000);

        // The screen goes; the connection is the session's: the same one socket keeps receiving.
        rig.view.reset();
        rig.desk.admin("POST", QStringLiteral("/admin/terminals/%1/messages").arg(rig.terminalId),
                       {{"body", "Ответ без экрана"}, {"author_name", "Ирина"}});
        // With no view to look at, the store is what shows that the pushed message arrived.
        QTRY_VERIFY_WITH_TIMEOUT(rig.storedBodies().contains(QStringLiteral("Ответ без экрана")),
                                 10000);
        // One socket means no second connection was opened beside the first when the screen went.
        QCOMPARE(rig.desk.admin("GET", "/admin/realtime/sockets").size(), size_t(1));
        QVERIFY(rig.deskChannels().contains("private-ticket." + ticket));

        // Signing out (the key revoked) closes it.
        rig.desk.admin("POST", QStringLiteral("/admin/terminals/%1/revoke").arg(rig.terminalId));
        QTRY_COMPARE_WITH_TIMEOUT(auth.variant(), AuthController::Variant::Unpaired, 10000);
        // The sockets are counted on the desk, and polled, because the closing may arrive there
        // after the controller has turned Unpaired.
        QTRY_VERIFY_WITH_TIMEOUT(rig.desk.admin("GET", "/admin/realtime/sockets").empty(), 10000);
        // rig.chat can still be asked without the view, as the controller belongs to the
        // container.
        QVERIFY(rig.chat->offline());
    }
};

QTEST_MAIN(ChatScreenTest)
#include "tst_chat_screen.moc"
