// Writes pictures of the chat screen for people to look at (not a test):
//
//   xvfb-run -a env QT_QUICK_BACKEND=software CHAT_SCREENSHOTS=docs/screenshots \
//       ./build/tests/chat/presentation/chat_screenshots
//
// Each picture is the real screen over a real store and the real desk. Written as a Qt Test so the
// rig's checks work; ctest does not run it.
#include "chat/presentation/ChatScreenRig.h"

#include <QDragEnterEvent>
#include <QMimeData>

namespace {

// Local time `minutes` before now, so ago(20) is 1200 seconds back. Pictures seeded through it
// show other clock times on each run, and shortly after midnight a message can land under the
// previous day.
QDateTime ago(int minutes)
{
    return QDateTime::currentDateTime().addSecs(-60 * minutes);
}

// Needs an opened rig, because the controller and the window it reads exist only after `open`. A
// sync error is printed but the picture is still written, over any file of the same name; a failed
// write ends the whole program through qFatal.
void save(ChatScreenRig &rig, const QString &name)
{
    if (!rig.controller->errorMessage().isEmpty())
        qWarning() << name << "sync:" << rig.controller->errorMessage();
    const QString folder = qEnvironmentVariable("CHAT_SCREENSHOTS", QStringLiteral("."));
    QDir().mkpath(folder);
    // Keeps the event loop running for 300 ms, so that pending property updates and repaints are
    // done before the window is grabbed.
    QTest::qWait(300);
    const QImage image = rig.view->grabWindow();
    const QString path = QDir(folder).filePath(name);
    if (!image.save(path, "PNG", 9))
        qFatal("cannot write %s", qPrintable(path));
    std::printf("%s\n", qPrintable(path));
}

// One byte is enough, as the callers need a file that exists under the given name. The QFile
// closes as it leaves scope, so the byte is on disk before the path is used.
QString tempFile(const QString &name)
{
    const QString path = QDir(QDir::tempPath()).filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("x");
    return path;
}

void empty()
{
    ChatScreenRig rig;
    rig.open();
    // Set by hand, and only after `open`, since the rig's controller pointer is null until then.
    rig.controller->setRealtimeStatus(RealtimeStatus::connected);
    save(rig, QStringLiteral("chat-empty.png"));
}

// Seeds the store first, then the desk's fault, and opens the screen last, so that the first sync
// already finds both.
void conversation()
{
    ChatScreenRig rig;
    ChatDatabase &db = rig.store();
    // Fixed clock times on relative days: the picture has two day groups whatever the hour of the
    // run.
    const QDateTime yesterday = QDateTime(QDate::currentDate().addDays(-1), QTime(17, 40));
    const QDateTime today = QDateTime(QDate::currentDate(), QTime(9, 5));
    await([&]() -> QCoro::Task<> {
        co_await db.upsert(Seed::ticket("t7", 7, "open", today.addSecs(900)));
        co_await db.upsert(Seed::message("m1", 1, "terminal",
                                         "Добрый вечер! Касса не печатает чек после смены ленты.",
                                         yesterday, QStringLiteral("t7")));
        co_await db.upsert(Seed::message("m2", 2, "system", "Обращение №7 создано, ждите ответа",
                                         yesterday.addSecs(30), QStringLiteral("t7")));
        auto reply =
            Seed::message("m3", 3, "support",
                          "Здравствуйте! Проверьте, пожалуйста, что крышка принтера "
                          "закрыта до щелчка. Инструкция: https://help.kestrava.ru/printer",
                          yesterday.addSecs(600), QStringLiteral("t7"));
        reply.authorName = QStringLiteral("Ирина, поддержка");
        co_await db.upsert(reply);
        auto mine = Seed::message("m4", 4, "terminal", "Закрыта. Вот фото экрана:", today,
                                  QStringLiteral("t7"));
        // Seed::message marks each row that has a sequence number as delivered, so the read state
        // has to be put on afterwards.
        mine.status = MessageStatus::read;
        co_await db.upsert(mine);
        LocalAttachmentsCompanion photo;
        photo.id = QStringLiteral("a1");
        // The attachment is tied to its bubble by this id alone; it must match the message stored
        // just before.
        photo.messageId = QStringLiteral("m4");
        photo.name = QStringLiteral("screenshot-2026-12-13T09-05-12.png");
        photo.mime = QStringLiteral("image/png");
        photo.bytes = 48213;
        photo.kind = QStringLiteral("image");
        photo.status = AttachmentStatus::ready;
        co_await db.upsert(photo);
        auto edited = Seed::message("m5", 5, "support", "Спасибо, смотрю. Минуту.",
                                    today.addSecs(300), QStringLiteral("t7"));
        edited.authorName = QStringLiteral("Ирина, поддержка");
        edited.editedAt = std::optional(today.addSecs(360));
        co_await db.upsert(edited);
        // Without a sequence number the seed comes out as queued; the status is then overwritten
        // with failed, which the retry link needs.
        auto failed = Seed::message("local:f", std::nullopt, "terminal", "Принтер мигает красным",
                                    today.addSecs(600));
        failed.clientMessageId = QStringLiteral("1b4e28ba-2fa1-4d2b-883f-0016d3cca427");
        failed.status = MessageStatus::failed;
        co_await db.upsert(failed);
    }());
    // Registered before `open` starts the sync, so it is in place for whatever the client posts
    // from then on.
    rig.desk.admin("POST", "/admin/faults",
                   {{"method", "POST"}, {"path", "/messages"}, {"status", 422}, {"count", 5}});
    rig.open();
    rig.controller->setRealtimeStatus(RealtimeStatus::connected);
    rig.controller->setSupportTyping(true);
    // If the link does not appear in time, the macro returns from this function and no picture is
    // saved.
    QTRY_VERIFY(rig.shown("retryLink"));
    save(rig, QStringLiteral("chat-conversation.png"));
}

void drop()
{
    ChatScreenRig rig;
    // Blocks until the row is stored; opening earlier could show the chat without it.
    rig.store()
        .upsert(Seed::message("m1", 1, "terminal", "Не открывается смена", ago(20)))
        .waitForFinished();
    rig.open();
    rig.controller->setRealtimeStatus(RealtimeStatus::connected);
    rig.screen->addFiles({QUrl::fromLocalFile(tempFile(QStringLiteral("ошибка-ккт.jpg")))});
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(tempFile(QStringLiteral("отчёт.pdf")))});
    // The point is 200 pixels into the chat column, converted to scene coordinates because the
    // event goes to the window and not to the item.
    const QPoint inside = rig.find("chatColumn")->mapToScene({200, 200}).toPoint();
    QDragEnterEvent enter(inside, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // Only the enter is sent, with no leave or drop after it, so the drag is still in progress
    // when the window is grabbed. The event refers to `data` without owning it, hence both live in
    // this scope.
    QCoreApplication::sendEvent(rig.view.get(), &enter);
    save(rig, QStringLiteral("chat-drop.png"));
}

void closed()
{
    ChatScreenRig rig;
    await([&]() -> QCoro::Task<> {
        co_await rig.store().upsert(
            Seed::ticket("t5", 5, "closed", ago(30), QStringLiteral("заменили термоголовку")));
        co_await rig.store().upsert(
            Seed::message("m1", 1, "support", "Готово", ago(31), QStringLiteral("t5")));
    }());
    rig.open();
    save(rig, QStringLiteral("chat-closed.png"));
}

} // namespace

// Each slot builds its own rig, with its own desk and store file, so the pictures do not depend on
// each other or on their order. Naming a slot on the command line, such as dropOverlay, makes just
// that picture.
class ChatScreenshots : public QObject
{
    Q_OBJECT

private slots:
    void emptyChat() { empty(); }
    void conversationWithAFailedMessage() { conversation(); }
    void dropOverlay() { drop(); }
    void closedTicket() { closed(); }
};

QTEST_MAIN(ChatScreenshots)
#include "chat_screenshots.moc"
