// The feed over a long stored history: it shows a window of the newest messages, applies a change
// of one message as one row, keeps day separators right at the window's oldest edge, and grows
// the window as the cashier scrolls up; opened at a message far back, it grows both ways and keeps
// what arrives meanwhile for when it is back at the newest. A real store file; no server is
// reached.
#ifndef Q_MOC_RUN
#include "core/ApiClient.h"
#include "core/StorageClient.h"
#include "features/chat/ChatRepository.h"
#include "features/chat/presentation/ChatScreenController.h"
#include "features/chat/presentation/feed/MessageFeedModel.h"
#include "features/chat/realtime/ChatRealtimeSession.h"
#include "features/chat/store/ChatDatabase.h"
#include "support/ChatStoreSupport.h"
#endif

#include <QAbstractItemModelTester>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>

namespace {

constexpr int historySize = 10000;
/// The newest messages (the window and the one just older) fall on one day, the rest on the day
/// before, so the window's oldest edge has no separator until that neighbour goes.
const QDateTime lastDay = QDateTime(QDate(2026, 12, 10), QTime(20, 0));

MessagePatch stored(int seq)
{
    const int fromNewest = historySize - seq;
    MessagePatch m;
    m.id = QStringLiteral("m%1").arg(seq);
    m.authorKind = QStringLiteral("support");
    m.body = QStringLiteral("Сообщение %1").arg(seq);
    m.serverSeq = seq;
    m.status = MessageStatus::read;
    m.createdAt = fromNewest <= MessageFeedModel::windowSize
                      ? lastDay.addSecs(-60 * qint64(fromNewest))
                      : lastDay.addDays(-1).addSecs(-10 * qint64(fromNewest));
    return m;
}

} // namespace

class FeedWindowTest : public QObject
{
    Q_OBJECT

    QString path;
    std::unique_ptr<ChatDatabase> database;
    StorageClient storage;
    std::unique_ptr<ApiClient> api;
    std::unique_ptr<ChatRepository> repository;

    QStringList keys(const MessageFeedModel &model, int from, int count) const
    {
        QStringList out;
        for (int row = from; row < from + count && row < model.rowCount(); ++row)
            out << model.index(row).data(MessageFeedModel::KeyRole).toString();
        return out;
    }
    QStringList oldestKeys(const MessageFeedModel &model, int count) const
    {
        return keys(model, model.rowCount() - count, count);
    }
    /// Every bubble of the feed has the separator above it exactly when its day differs from that
    /// of the stored message before it, shown or not.
    void checkSeparators(const MessageFeedModel &model) const
    {
        const QStringList all = keys(model, 0, model.rowCount());
        for (int row = 0; row < all.size(); ++row) {
            if (all[row].startsWith(u"day:"))
                continue;
            const int seq = all[row].mid(1).toInt();
            const bool opensDay = seq == 1 || stored(seq).createdAt.value().date() !=
                                                  stored(seq - 1).createdAt.value().date();
            const bool hasSeparator =
                row + 1 < all.size() && all[row + 1] == QStringLiteral("day:") + all[row];
            QVERIFY2(opensDay == hasSeparator, qPrintable(all[row]));
        }
    }

private slots:
    void init()
    {
        path = ChatStoreSupport::freshPath(QStringLiteral("feed_window.sqlite"));
        database = std::make_unique<ChatDatabase>(path);
        database
            ->transaction([](ChatStore &store) {
                for (int seq = 1; seq <= historySize; ++seq)
                    MessageRows::insert(store, stored(seq));
            })
            .waitForFinished();
        ApiClient::Options options;
        options.baseUrl = QUrl(QStringLiteral("http://127.0.0.1:9/api/v1"));
        api = std::make_unique<ApiClient>(options, ApiClient::Hooks());
        repository = std::make_unique<ChatRepository>(*database, *api, storage);
    }

    void cleanup()
    {
        repository.reset();
        api.reset();
        database.reset();
    }

    void oneChangeAmongTenThousandIsOneRow()
    {
        MessageFeedModel model;
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setSource(database.get());
        QTRY_COMPARE(model.windowCount(), MessageFeedModel::windowSize);
        QVERIFY(!model.windowComplete());
        QCOMPARE(model.state(), MessageFeedModel::State::Ready);
        // The window's oldest message shares its day with the one just older: no separator.
        QCOMPARE(oldestKeys(model, 1), QStringList{QStringLiteral("m9701")});

        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removals(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);

        // A status change: one row redrawn, in place.
        MessagePatch edit;
        edit.body = QStringLiteral("Исправлено");
        QCOMPARE(jobs(*database).update(QStringLiteral("m9990"), edit).result(), 1);
        QTRY_COMPARE(changes.size(), 1);
        const int row = changes[0][0].toModelIndex().row();
        QCOMPARE(changes[0][1].toModelIndex().row(), row);
        QCOMPARE(model.index(row).data(MessageFeedModel::BodyRole).toString(),
                 QStringLiteral("Исправлено"));

        // A new message: one row inserted at the bottom.
        jobs(*database).insert(stored(historySize + 1)).waitForFinished();
        QTRY_COMPARE(inserts.size(), 1);
        QCOMPARE(inserts[0][1].toInt(), 0);
        QCOMPARE(inserts[0][2].toInt(), 0);
        QCOMPARE(keys(model, 0, 1), QStringList{QStringLiteral("m10001")});

        // A message older than the window changes: nothing the feed shows moves.
        QCOMPARE(jobs(*database).update(QStringLiteral("m5"), edit).result(), 1);
        QTest::qWait(50);
        QCOMPARE(changes.size(), 1);
        QCOMPARE(inserts.size(), 1);
        QCOMPARE(removals.size(), 0);
        QCOMPARE(resets.size(), 0);
    }

    void readsAtOnceAndMissesNothing_data()
    {
        QTest::addColumn<bool>("ofTheScreen");
        QTest::newRow("made by the chat screen's controller") << true;
        QTest::newRow("set up by hand") << false;
    }

    void readsAtOnceAndMissesNothing()
    {
        QFETCH(bool, ofTheScreen);
        // The screen's controller reads its feed once the tickets are known; its first sync meets
        // a closed port.
        ChatRealtimeSession realtime{ChatRealtimeHooks()};
        std::unique_ptr<ChatScreenController> screen;
        MessageFeedModel plain;
        MessageFeedModel *model = &plain;
        if (ofTheScreen) {
            screen = std::make_unique<ChatScreenController>(
                [this]() -> ChatRepository & { return *repository; }, *database, realtime);
            screen->start();
            model = screen->feed();
        } else {
            plain.setSource(database.get());
        }
        // The feed has asked for its window; this write is stored after that read and before
        // the event loop runs again, so before the feed has seen anything of its watch. A reply
        // arriving as the chat opens meets exactly this.
        jobs(*database).insert(stored(historySize + 1)).waitForFinished();
        QTRY_COMPARE(keys(*model, 0, 1), QStringList{QStringLiteral("m10001")});
        QCOMPARE(model->state(), MessageFeedModel::State::Ready);

        // And what comes later.
        jobs(*database).insert(stored(historySize + 2));
        QTRY_COMPARE(keys(*model, 0, 1), QStringList{QStringLiteral("m10002")});
    }

    void everyNewMessageReachesTheFeed()
    {
        MessageFeedModel model;
        model.setSource(database.get());
        QTRY_COMPARE(model.windowCount(), MessageFeedModel::windowSize);
        // One at a time, each read by id on an idle worker: such a read often finishes before the
        // feed starts waiting for it, and the feed must still take the next change.
        for (int n = 1; n <= 150; ++n) {
            jobs(*database).insert(stored(historySize + n)).waitForFinished();
            QTRY_COMPARE_WITH_TIMEOUT(model.windowCount(), MessageFeedModel::windowSize + n, 2000);
        }
        QCOMPARE(keys(model, 0, 1), QStringList{QStringLiteral("m10150")});
    }

    void separatorsStayRightAtTheWindowsEdge()
    {
        MessageFeedModel model;
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setSource(database.get());
        QTRY_COMPARE(model.windowCount(), MessageFeedModel::windowSize);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);

        // The neighbour just older than the window goes; the next older one is of the day
        // before, so the window's oldest message now opens its day.
        QCOMPARE(jobs(*database).deleteMessage(QStringLiteral("m9700")).result(), 1);
        QTRY_COMPARE(oldestKeys(model, 2), (QStringList{"m9701", "day:m9701"}));

        // It comes back: it heads the window's day instead.
        jobs(*database).insert(stored(9700)).waitForFinished();
        QTRY_COMPARE(oldestKeys(model, 3), (QStringList{"m9701", "m9700", "day:m9700"}));
        QCOMPARE(model.windowCount(), MessageFeedModel::windowSize + 1);

        // The window's oldest message goes: the next one opens the day.
        QCOMPARE(jobs(*database).deleteMessage(QStringLiteral("m9700")).result(), 1);
        QTRY_COMPARE(oldestKeys(model, 2), (QStringList{"m9701", "day:m9701"}));
        QCOMPARE(resets.size(), 0);
    }

    // Left open on the newest messages all day, the feed keeps what it opened with; scrolled up,
    // it keeps everything that arrives, so nothing goes from under the cashier's eyes.
    void aFollowedFeedLetsItsOldestRowsGo()
    {
        MessageFeedModel model;
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setSource(database.get());
        QTRY_COMPARE(model.windowCount(), MessageFeedModel::windowSize);
        const int burst = MessageFeedModel::pageSize + 1;
        const auto arrive = [this](int from, int count) {
            database
                ->transaction([from, count](ChatStore &store) {
                    for (int seq = from; seq < from + count; ++seq)
                        MessageRows::insert(store, stored(seq));
                })
                .waitForFinished();
        };

        // Scrolled up: the window only grows.
        arrive(historySize + 1, burst);
        QTRY_COMPARE(model.windowCount(), MessageFeedModel::windowSize + burst);

        // Back at the newest: it holds what it opened with again, newest first, its oldest row's
        // separator decided by the message that went just before it.
        model.setFollowing(true);
        QTRY_COMPARE(model.windowCount(), MessageFeedModel::windowSize);
        const int newest = historySize + burst;
        QCOMPARE(keys(model, 0, 1), QStringList{QStringLiteral("m%1").arg(newest)});
        checkSeparators(model);

        // Followed, a burst beyond a page comes back down to the window; within a page it stays.
        arrive(newest + 1, MessageFeedModel::pageSize);
        QTRY_COMPARE(model.windowCount(),
                     MessageFeedModel::windowSize + MessageFeedModel::pageSize);
        arrive(newest + 1 + MessageFeedModel::pageSize, 1);
        QTRY_COMPARE(model.windowCount(), MessageFeedModel::windowSize);
        const int last = newest + 1 + MessageFeedModel::pageSize;
        QCOMPARE(keys(model, 0, 1), QStringList{QStringLiteral("m%1").arg(last)});
        checkSeparators(model);

        // What went comes back a page at a time when the cashier scrolls up.
        model.setFollowing(false);
        model.showOlder();
        QTRY_COMPARE(model.windowCount(),
                     MessageFeedModel::windowSize + MessageFeedModel::pageSize);
        QCOMPARE(oldestKeys(model, 1),
                 QStringList{QStringLiteral("m%1").arg(last - MessageFeedModel::windowSize -
                                                       MessageFeedModel::pageSize + 1)});
        checkSeparators(model);
    }

    void scrollingUpGrowsTheWindow()
    {
        MessageFeedModel model;
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setSource(database.get());
        QTRY_COMPARE(model.windowCount(), MessageFeedModel::windowSize);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        const QStringList newest = keys(model, 0, 5);

        // A burst of scroll events while the longer window is read asks for one page. The store
        // is held busy meanwhile, so the read cannot end between the two.
        QSemaphore gate;
        database->run([&gate](ChatStore &) { gate.acquire(); });
        model.showOlder();
        model.showOlder();
        gate.release();
        const int grown = MessageFeedModel::windowSize + MessageFeedModel::pageSize;
        QTRY_COMPARE(model.windowCount(), grown);
        QTest::qWait(50);
        QCOMPARE(model.windowCount(), grown);
        // The page crossed into the day before: its separator sits where the day changes.
        QCOMPARE(keys(model, 0, 5), newest);
        QVERIFY(keys(model, 0, model.rowCount()).contains(QStringLiteral("day:m9700")));
        QCOMPARE(oldestKeys(model, 1), QStringList{QStringLiteral("m9501")});
        QCOMPARE(resets.size(), 0);

        // A row goes from the window: scrolling up still brings the next page.
        QCOMPARE(jobs(*database).deleteMessage(QStringLiteral("m9990")).result(), 1);
        QTRY_COMPARE(model.windowCount(), grown - 1);
        model.showOlder();
        QTRY_COMPARE(model.windowCount(), grown - 1 + MessageFeedModel::pageSize);
        QCOMPARE(oldestKeys(model, 1), QStringList{QStringLiteral("m9301")});

        // Scrolled all the way up, the window holds the whole history.
        for (int i = 0; i < 60 && !model.windowComplete(); ++i) {
            const int before = model.windowCount();
            model.showOlder();
            QTRY_VERIFY(model.windowCount() > before || model.windowComplete());
        }
        QVERIFY(model.windowComplete());
        QCOMPARE(model.windowCount(), historySize - 1);
        QCOMPARE(oldestKeys(model, 2), (QStringList{"m1", "day:m1"}));
    }

    void openedFarBackGrowsBothWays()
    {
        MessageFeedModel model;
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setSource(database.get());
        QTRY_COMPARE(model.windowCount(), MessageFeedModel::windowSize);
        QSignalSpy positioned(&model, &MessageFeedModel::positioned);
        QSignalSpy newest(&model, &MessageFeedModel::atNewestChanged);

        // Opened 5,000 back: that message with its neighbours on both sides, highlighted.
        model.showAround(QStringLiteral("m5000"));
        QVERIFY(positioned.wait(TestTime::scaled(5000)));
        QCOMPARE(positioned[0][0].toString(), QStringLiteral("m5000"));
        QCOMPARE(model.highlightedId(), QStringLiteral("m5000"));
        QVERIFY(!model.atNewest());
        QCOMPARE(model.windowCount(), 2 * MessageFeedModel::aroundSize + 1);
        const int at = model.rowOf(QStringLiteral("m5000"));
        QVERIFY(at > 0);
        QCOMPARE(keys(model, at - 1, 3), (QStringList{"m5001", "m5000", "m4999"}));
        QCOMPARE(keys(model, 0, 1), QStringList{QStringLiteral("m5150")});
        QCOMPARE(oldestKeys(model, 1).front().startsWith(u"day:") ? oldestKeys(model, 2).front()
                                                                  : oldestKeys(model, 1).front(),
                 QStringLiteral("m4850"));
        checkSeparators(model);
        QTRY_COMPARE_WITH_TIMEOUT(model.highlightedId(), QString(),
                                  MessageFeedModel::highlightMs * 4);

        // A message arriving meanwhile stays out of a window that does not reach the newest; a
        // change inside the window shows (written after it, so its showing means the first was
        // taken in too).
        jobs(*database).insert(stored(historySize + 1)).waitForFinished();
        MessagePatch edit;
        edit.body = QStringLiteral("Исправлено");
        QCOMPARE(jobs(*database).update(QStringLiteral("m5001"), edit).result(), 1);
        QTRY_COMPARE(model.index(at - 1).data(MessageFeedModel::BodyRole).toString(),
                     QStringLiteral("Исправлено"));
        QCOMPARE(model.rowOf(QStringLiteral("m10001")), -1);

        // Scrolled up and down, a page at a time on either side.
        model.showOlder();
        QTRY_COMPARE(model.windowCount(),
                     2 * MessageFeedModel::aroundSize + 1 + MessageFeedModel::pageSize);
        model.showNewer();
        QTRY_COMPARE(model.windowCount(),
                     2 * MessageFeedModel::aroundSize + 1 + 2 * MessageFeedModel::pageSize);
        QCOMPARE(keys(model, 0, 1), QStringList{QStringLiteral("m5350")});
        checkSeparators(model);

        // Down to the newest: the message that arrived is there, and the next one comes in as
        // usual.
        for (int i = 0; i < 40 && !model.atNewest(); ++i) {
            const int before = model.windowCount();
            model.showNewer();
            QTRY_VERIFY(model.windowCount() > before || model.atNewest());
        }
        QVERIFY(model.atNewest());
        QCOMPARE(keys(model, 0, 1), QStringList{QStringLiteral("m10001")});
        jobs(*database).insert(stored(historySize + 2)).waitForFinished();
        QTRY_COMPARE(keys(model, 0, 1), QStringList{QStringLiteral("m10002")});
        QCOMPARE(model.rowOf(QStringLiteral("m5000")) >= 0, true);
    }

    void backToTheNewest()
    {
        MessageFeedModel model;
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setSource(database.get());
        QTRY_COMPARE(model.windowCount(), MessageFeedModel::windowSize);
        QSignalSpy positioned(&model, &MessageFeedModel::positioned);
        model.showAround(QStringLiteral("m200"));
        QVERIFY(positioned.wait(TestTime::scaled(5000)));
        jobs(*database).insert(stored(historySize + 1)).waitForFinished();

        // "к новым сообщениям": the newest window again, with what arrived meanwhile.
        model.showNewest();
        QVERIFY(model.atNewest());
        QTRY_COMPARE(keys(model, 0, 1), QStringList{QStringLiteral("m10001")});
        QTRY_COMPARE(model.windowCount(), MessageFeedModel::windowSize);
        QCOMPARE(model.rowOf(QStringLiteral("m200")), -1);

        // A message that is not stored opens nothing: the feed stays at the newest.
        model.showAround(QStringLiteral("m-unknown"));
        QTRY_COMPARE(model.windowCount(), MessageFeedModel::windowSize);
        QVERIFY(model.atNewest());
        QCOMPARE(keys(model, 0, 1), QStringList{QStringLiteral("m10001")});
        QCOMPARE(positioned.size(), 1);

        // Near the newest end the window opened at a message reaches it and follows new ones.
        model.showAround(QStringLiteral("m9990"));
        QVERIFY(positioned.wait(TestTime::scaled(5000)));
        QVERIFY(model.atNewest());
        jobs(*database).insert(stored(historySize + 2)).waitForFinished();
        QTRY_COMPARE(keys(model, 0, 1), QStringList{QStringLiteral("m10002")});
    }
};

QTEST_MAIN(FeedWindowTest)
#include "tst_feed_window.moc"
