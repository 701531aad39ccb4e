// Writes pictures of the chat screen for people to look at (not a test):
//
//   xvfb-run -a env QT_QUICK_BACKEND=software CHAT_SCREENSHOTS=docs/screenshots \
//       ./build/tests/chat/presentation/chat_screenshots
//
// Each picture is the real screen over a real store and the real desk. Written as a Qt Test so the
// rig's checks work; ctest does not run it.
#include "chat/presentation/ChatScreenRig.h"
#include "features/chat/presentation/search/SearchController.h"
#include "features/chat/presentation/search/SearchResultsModel.h"
#include "features/chat/store/AttachmentRows.h"
#include "features/chat/store/MessageRows.h"
#include "features/chat/store/TicketRows.h"

#include <QDragEnterEvent>
#include <QImage>
#include <QMimeData>
#include <QPainter>
#include <QQmlComponent>
#include <QTime>

namespace {

// Adding negative seconds moves back in time, so ago(60 * 24 * 9) is nine days ago.
QDateTime ago(int minutes)
{
    return QDateTime::currentDateTime().addSecs(-60 * minutes);
}

// Writes the window's present contents as a PNG into the folder named by CHAT_SCREENSHOTS, or the
// current one if it is not set. Takes any window, since the image viewer is shown in a view of its
// own rather than the rig's.
void saveWindow(QQuickWindow &window, const QString &name)
{
    const QString folder = qEnvironmentVariable("CHAT_SCREENSHOTS", QStringLiteral("."));
    QDir().mkpath(folder);
    // The pointer rests in the middle of the page, not over a button with a tooltip.
    QTest::mouseMove(&window, QPoint(window.width() / 2, window.height() / 2 + 1));
    // The first move ends one pixel below the centre, so the second is a change of position even
    // if the pointer was at the centre before.
    QTest::qWait(50);
    QTest::mouseMove(&window, QPoint(window.width() / 2, window.height() / 2));
    // A fixed pause before the grab, as there is no single state to wait for: whatever the last
    // step set in motion has this long to settle.
    QTest::qWait(300);
    const QImage image = window.grabWindow();
    const QString path = QDir(folder).filePath(name);
    // PNG loses nothing at any quality setting. A low number asks Qt for stronger compression, so
    // the picture is the same and the file smaller. Failing to write ends the whole run, as the
    // later pictures would fail in the same folder.
    if (!image.save(path, "PNG", 9))
        qFatal("cannot write %s", qPrintable(path));
    std::printf("%s\n", qPrintable(path));
}

// Adds to saveWindow() a warning when the controller holds an error. The picture is still written,
// so the output of a run should be read before its pictures are used.
void save(ChatScreenRig &rig, const QString &name)
{
    if (!rig.controller->errorMessage().isEmpty())
        qWarning() << name << "sync:" << rig.controller->errorMessage();
    saveWindow(*rig.view, name);
}

// The side panel names the terminal only once the session knows it.
void signIn(ChatScreenRig &rig)
{
    // The controller comes from the rig's own container, so the session started here is the one
    // the screen of the same rig uses.
    AuthController &auth = rig.container.get<AuthController>();
    auth.start();
    // On a timeout the macro records the failure and returns from this function alone, so the
    // scene that called it runs on without a session.
    QTRY_COMPARE_WITH_TIMEOUT(auth.variant(), AuthController::Variant::SignedIn, 10000);
}

// Makes a one-byte file, for scenes that need a path that exists under a given name. The content
// is not a real picture or document, so it does not suit a scene that shows the file itself.
QString tempFile(const QString &name)
{
    const QString path = QDir(QDir::tempPath()).filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("x");
    return path;
}

// The screen over a store in which nothing was put. The connection status is set by hand, here and
// in the scenes below, so the picture does not depend on a live channel coming up in time.
void empty()
{
    ChatScreenRig rig;
    rig.open();
    rig.chat->setRealtimeStatus(RealtimeStatus::connected);
    save(rig, QStringLiteral("chat-empty.png"));
}

void conversation()
{
    ChatScreenRig rig;
    ChatDatabase &db = rig.store();
    // Fixed clock times on two neighbouring days, so the feed spans a change of date at whatever
    // hour the pictures are made.
    const QDateTime yesterday = QDateTime(QDate::currentDate().addDays(-1), QTime(17, 40));
    const QDateTime today = QDateTime(QDate::currentDate(), QTime(9, 5));
    // The closure is a temporary that lives until the end of this statement, and the coroutine
    // reaches db and the dates through it. The task therefore has to finish within await() and
    // must not be stored and awaited later.
    await([&]() -> QCoro::Task<> {
        // The ticket goes in before the messages that name it, and each message before its
        // attachment, so no row refers to one that is not there yet.
        co_await jobs(db).upsert(Seed::ticket("t7", 7, "open", today.addSecs(900)));
        co_await jobs(db).upsert(Seed::message(
            "m1", 1, "terminal", "Добрый вечер! Касса не печатает чек после смены ленты.",
            yesterday, QStringLiteral("t7")));
        co_await jobs(db).upsert(Seed::message("m2", 2, "system",
                                               "Обращение №7 создано, ждите ответа",
                                               yesterday.addSecs(30), QStringLiteral("t7")));
        auto reply =
            Seed::message("m3", 3, "support",
                          "Здравствуйте! Проверьте, пожалуйста, что крышка принтера "
                          "закрыта до щелчка. Инструкция: https://help.kestrava.ru/printer",
                          yesterday.addSecs(600), QStringLiteral("t7"));
        reply.authorName = QStringLiteral("Ирина, поддержка");
        co_await jobs(db).upsert(reply);
        auto mine = Seed::message("m4", 4, "terminal", "Закрыта. Вот фото экрана:", today,
                                  QStringLiteral("t7"));
        mine.status = MessageStatus::read;
        co_await jobs(db).upsert(mine);
        // A ready picture with no local path: this row describes a file the server holds. It hangs
        // on m4, the terminal's own message announcing the photo.
        AttachmentPatch photo;
        photo.id = QStringLiteral("a1");
        photo.messageId = QStringLiteral("m4");
        photo.name = QStringLiteral("screenshot-2026-12-13T09-05-12.png");
        photo.mime = QStringLiteral("image/png");
        photo.bytes = 48213;
        photo.kind = QStringLiteral("image");
        photo.status = AttachmentStatus::ready;
        co_await jobs(db).upsert(photo);
        auto edited = Seed::message("m5", 5, "support", "Спасибо, смотрю. Минуту.",
                                    today.addSecs(300), QStringLiteral("t7"));
        edited.authorName = QStringLiteral("Ирина, поддержка");
        // The edit is dated a minute after the message itself, 09:11 against 09:10.
        edited.editedAt = std::optional(today.addSecs(360));
        co_await jobs(db).upsert(edited);
        // A message that never reached the server: a local id, no sequence number and no ticket,
        // with the client's own message id to identify it.
        auto failed = Seed::message("local:f", std::nullopt, "terminal", "Принтер мигает красным",
                                    today.addSecs(600));
        failed.clientMessageId = QStringLiteral("1b4e28ba-2fa1-4d2b-883f-0016d3cca427");
        failed.status = MessageStatus::failed;
        co_await jobs(db).upsert(failed);
    }());
    // Set before the screen opens. Should the screen send the failed message again by itself, the
    // desk answers 422, so the message stays failed and keeps its retry link for the picture.
    rig.desk.admin("POST", "/admin/faults",
                   {{"method", "POST"}, {"path", "/messages"}, {"status", 422}, {"count", 5}});
    rig.open();
    rig.chat->setRealtimeStatus(RealtimeStatus::connected);
    rig.chat->setSupportTyping(true);
    // The retry link is drawn from the failed row, so waiting for it shows that the seeded
    // conversation has reached the screen.
    QTRY_VERIFY(rig.shown("retryLink"));
    save(rig, QStringLiteral("chat-conversation.png"));
}

void drop()
{
    ChatScreenRig rig;
    // One statement is enough here, so the job is waited for directly instead of through a
    // coroutine. It has to be finished before open(), so that the message is there from the start.
    jobs(rig.store())
        .upsert(Seed::message("m1", 1, "terminal", "Не открывается смена", ago(20)))
        .waitForFinished();
    rig.open();
    rig.chat->setRealtimeStatus(RealtimeStatus::connected);
    // A file already attached to the draft, so the picture shows the drop overlay together with a
    // message being written.
    rig.chat->addFiles({QUrl::fromLocalFile(tempFile(QStringLiteral("ошибка-ккт.jpg")))});
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(tempFile(QStringLiteral("отчёт.pdf")))});
    // A point 200 pixels into the chat column, turned into window coordinates because the event is
    // sent to the window and not to the item.
    const QPoint inside = rig.find("chatColumn")->mapToScene({200, 200}).toPoint();
    // The event keeps a pointer to the mime data and does not own it. Both live on the stack until
    // the picture is saved. Only the enter is sent, with no leave or drop after it, so the overlay
    // stays up for the grab.
    QDragEnterEvent enter(inside, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(rig.view.get(), &enter);
    save(rig, QStringLiteral("chat-drop.png"));
}

// A ticket closed with a resolution text, and a last message from support one minute older than
// the ticket's time, so the closing comes after it.
void closed()
{
    ChatScreenRig rig;
    await([&]() -> QCoro::Task<> {
        co_await jobs(rig.store())
            .upsert(
                Seed::ticket("t5", 5, "closed", ago(30), QStringLiteral("заменили термоголовку")));
        co_await jobs(rig.store())
            .upsert(Seed::message("m1", 1, "support", "Готово", ago(31), QStringLiteral("t5")));
    }());
    rig.open();
    save(rig, QStringLiteral("chat-closed.png"));
}

/// A receipt-like picture: a photo stand-in with some structure, so tiles show a real crop.
QString picture(const QString &name, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(0xe7, 0xe5, 0xe4));
    QPainter painter(&image);
    // The white sheet is given in fractions of the size, so the picture looks alike at any size.
    // At 1600 x 1200 it starts at (320, 150) and measures 960 x 900.
    painter.fillRect(
        QRect(size.width() / 5, size.height() / 8, size.width() * 3 / 5, size.height() * 3 / 4),
        Qt::white);
    // The pen grows with the picture, 8 pixels at a width of 1600, so the lines survive being
    // scaled down to a tile. Small pictures keep at least 2.
    painter.setPen(QPen(QColor(0x57, 0x53, 0x4e), qMax(2, size.width() / 200)));
    for (int line = 0; line < 9; ++line) {
        // At 1200 high the nine lines start at y = 240 and follow every 75 pixels down to 840,
        // inside the sheet, which ends at 1050.
        const int y = size.height() / 5 + line * size.height() / 16;
        // The right end steps back by a twelfth of the width in a cycle of three, at 1600 wide to
        // about 1200, 1067 and 933, so the rows look like text of uneven length.
        painter.drawLine(size.width() / 4, y, size.width() * 3 / 4 - (line % 3) * size.width() / 12,
                         y);
    }
    // The painter has to let go of the image before it is saved.
    painter.end();
    const QString path = QDir(QDir::tempPath()).filePath(name);
    image.save(path, "PNG");
    return path;
}

QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// A complete attachment row with neutral values in the optional fields. Callers then change just
// what their tile needs: the video its duration, the upload its local path and progress.
AttachmentPatch tileRow(const QString &id, const QString &messageId, const QString &name,
                        const QString &kind, qint64 bytes, AttachmentStatus status)
{
    AttachmentPatch row;
    row.id = id;
    row.messageId = messageId;
    row.name = name;
    row.mime = QStringLiteral("application/octet-stream");
    row.bytes = bytes;
    row.kind = kind;
    row.status = status;
    // Set to an empty value on purpose, here and for the duration, so that a tile shows neither
    // unless the caller fills it in.
    row.localPath = std::optional<QString>();
    row.duration = std::optional<qint64>();
    row.hasPreview = false;
    row.progress = 0;
    return row;
}

void attachments()
{
    ChatScreenRig rig;
    ChatDatabase &db = rig.store();
    // The desk files its message under the terminal's id and the picture is fetched from the desk,
    // so the session has to stand before either happens.
    signIn(rig);
    // Support's picture comes from the desk (its preview over the desk's address); the rest of the
    // conversation follows it in the store, as a later sync would have left it.
    const QByteArray png = bytesOf(picture(QStringLiteral("receipt.png"), {1600, 1200}));
    // The file travels inside the request as base64, so the desk holds the real bytes and can
    // produce a preview from them.
    rig.desk.admin("POST", QStringLiteral("/admin/terminals/%1/messages").arg(rig.terminalId),
                   {{"body", "Сравните с этим чеком"},
                    {"author_name", "Ирина, поддержка"},
                    {"files",
                     {{{"name", "чек-образец.png"},
                       {"mime", "image/png"},
                       {"content_base64", png.toBase64().toStdString()}}}}});
    // Taller than the default window, so that the whole run of tiles fits in one picture.
    rig.open({1100, 1080});
    rig.chat->setRealtimeStatus(RealtimeStatus::connected);
    QTRY_VERIFY_WITH_TIMEOUT(rig.findShown("serverPictureImage"), 10000);
    // Status 1 is Image.Ready. The item appears before its picture has loaded, so being shown is
    // not enough for the grab.
    QTRY_COMPARE_WITH_TIMEOUT(rig.findShown("serverPictureImage")->property("status").toInt(), 1,
                              10000);

    // Taken after support's picture has arrived. The rows below are dated 1, 3 and 8 minutes past
    // this moment, which puts them after the desk's message in time.
    const QDateTime now = QDateTime::currentDateTime();
    const QString upload = picture(QStringLiteral("photo-upload.png"), {1200, 900});
    await([&]() -> QCoro::Task<> {
        co_await jobs(db).upsert(
            Seed::message("m2", 2, "terminal", "Вот видео, как зависает экран", now.addSecs(60)));
        // 7340032 bytes are exactly 7 MiB, and the 75 seconds set below make a running time of
        // 1:15.
        auto video =
            tileRow("att_v", "m2", "зависание.mp4", "video", 7340032, AttachmentStatus::ready);
        video.duration = std::optional<qint64>(75);
        co_await jobs(db).upsert(video);
        auto doc = Seed::message("m3", 3, "support", "Инструкция по замене ФН во вложении",
                                 now.addSecs(180));
        doc.authorName = QStringLiteral("Ирина, поддержка");
        co_await jobs(db).upsert(doc);
        co_await jobs(db).upsert(tileRow("att_d", "m3", "Замена ФН — инструкция для кассира.pdf",
                                         "document", 1572864, AttachmentStatus::ready));
        // An upload under way is a pair of rows with local ids: a message still sending with no
        // sequence number and no text, and its file at 62 percent. The file has a local path, so
        // there is a picture to show before the server has one.
        auto sending = Seed::message("local:s", std::nullopt, "terminal", "", now.addSecs(480));
        sending.status = MessageStatus::sending;
        co_await jobs(db).upsert(sending);
        auto uploading = tileRow("local:u", "local:s", "photo-upload.png", "image", 812345,
                                 AttachmentStatus::uploading);
        uploading.localPath = std::optional<QString>(upload);
        uploading.progress = 62;
        co_await jobs(db).upsert(uploading);
    }());
    // These rows went in while the screen was already open, so the picture has to wait until the
    // feed has taken up the last of them.
    QTRY_VERIFY_WITH_TIMEOUT(rig.findShown("attachmentProgress"), 10000);
    save(rig, QStringLiteral("chat-attachments.png"));
}

// Shows the viewer in a window of its own over a picture on disk. The rig is created but its chat
// screen is never opened, and so the result goes to saveWindow() and not to save().
void viewer()
{
    ChatScreenRig rig;
    const QString path = picture(QStringLiteral("receipt-big.png"), {1600, 1200});
    // Declared before the view, so it is destroyed after it: the view uses the engine until its
    // own end.
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQuickView view(&engine, nullptr);
    // Initial properties have to be set before setSource(), which creates the root object.
    view.setInitialProperties(
        {{"attachment", QVariantMap{{"id", "att_local"},
                                    {"name", "чек-образец.png"},
                                    {"localPath", path},
                                    {"localUrl", QUrl::fromLocalFile(path)}}}});
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(1100, 720);
    view.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Kestrava/Help/ImageViewerScreen.qml")));
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QTest::qWait(500);
    // Functions written in QML take their arguments as QVariant, so the point is wrapped. It lies
    // off the centre of the 1100 x 720 window, so the zoomed picture shows a chosen spot.
    QMetaObject::invokeMethod(view.rootObject(), "toggleZoom",
                              Q_ARG(QVariant, QVariant(QPointF(520, 300))));
    saveWindow(view, QStringLiteral("chat-image-viewer.png"));
}

// Three closed tickets of different completeness: t3 and t6 have a subject and a resolution, t4
// has neither, so the side panel shows both forms. The thread of t6 is then laid over the same
// screen for the second picture.
void history()
{
    ChatScreenRig rig;
    ChatDatabase &db = rig.store();
    signIn(rig);
    await([&]() -> QCoro::Task<> {
        auto first =
            Seed::ticket("t3", 3, "closed", ago(60 * 24 * 9), "Заменили ФН, смена открыта");
        first.subject = std::optional<QString>(QStringLiteral("Не открывается смена"));
        co_await jobs(db).upsert(first);
        co_await jobs(db).upsert(Seed::ticket("t4", 4, "closed", ago(60 * 24 * 3)));
        auto printer = Seed::ticket("t6", 6, "closed", ago(60 * 5),
                                    "Крышка принтера была не закрыта до щелчка");
        printer.subject = std::optional<QString>(QStringLiteral("Не печатает чек"));
        co_await jobs(db).upsert(printer);
        co_await jobs(db).upsert(Seed::message("m1", 1, "support", "Готово, проверьте", ago(60 * 5),
                                               QStringLiteral("t6")));
        // Stored after m1 but older than it, with sequence number 0 and an hour more of age, so
        // the thread has to order messages by their own data and not by when they were stored.
        co_await jobs(db).upsert(Seed::message("m0", 0, "terminal",
                                               "Не печатает чек после смены ленты", ago(60 * 6),
                                               QStringLiteral("t6")));
    }());
    rig.open();
    rig.chat->setRealtimeStatus(RealtimeStatus::connected);
    save(rig, QStringLiteral("chat-side-panel.png"));

    // The component is a temporary, but the object it creates outlives it and belongs to the
    // caller, which is why it is deleted at the end.
    QQuickItem *thread = qobject_cast<QQuickItem *>(
        QQmlComponent(rig.engine.get(),
                      QUrl(QStringLiteral("qrc:/qt/qml/Kestrava/Help/TicketThreadScreen.qml")))
            .createWithInitialProperties(
                {{"ticket",
                  QVariantMap{{"id", "t6"},
                              {"number", 6},
                              {"subject", "Не печатает чек"},
                              {"resolution", "Крышка принтера была не закрыта до щелчка"}}}}));
    QVERIFY(thread);
    // This makes the item a visual child and does not pass on ownership. A bare item has no
    // layout, so the size is copied from the root, and the z value lifts it over the chat.
    thread->setParentItem(rig.root());
    thread->setSize(rig.root()->size());
    thread->setZ(10);
    QTest::qWait(1500);
    save(rig, QStringLiteral("chat-ticket-thread.png"));
    // Deleted while the rig, and with it the engine the item was created in, still exists.
    delete thread;
}

// The search view with results, then the feed opened far back at one of them.
void search()
{
    ChatScreenRig rig;
    ChatDatabase &db = rig.store();
    signIn(rig);
    const int count = 3000;
    // The text and author of message i. Three numbers far apart mention the printer; the rest are
    // filler without that word, written by support when i is odd and by the terminal when it is
    // even. The number of search results below depends on this, so new filler must not mention a
    // printer.
    const auto said = [](int i) -> std::pair<const char *, QString> {
        switch (i) {
        case 150:
            return {"support", QStringLiteral("Замените картридж принтера: старый достаньте, "
                                              "новый вставьте до щелчка, потом «Тест печати».")};
        case 1200:
            return {"terminal",
                    QStringLiteral("Принтер снова не печатает чек, лента заправлена правильно")};
        case 2990:
            return {"support", QStringLiteral("Принтер проверили: печатает. Если повторится, "
                                              "пришлите фото экрана.")};
        default:
            return {i % 2 ? "support" : "terminal",
                    QStringLiteral("Смена %1: отчёт отправлен, касса работает").arg(i)};
        }
    };
    // The 3000 messages go in as one transaction rather than one job each, which keeps the filling
    // fast. The row classes are called directly on the store it hands over.
    db.transaction([&](ChatStore &s) {
          auto ticket = Seed::ticket("t9", 9, "open", ago(1));
          ticket.subject = std::optional<QString>(QStringLiteral("Не печатает чек"));
          TicketRows::upsert(s, ticket);
          for (int i = 1; i <= count; ++i) {
              const auto [author, body] = said(i);
              // Seven minutes apart, counting back from the newest: m3000 is now, and m150 lies
              // 2850 * 7 = 19950 minutes back, almost 14 days.
              auto m = Seed::message(QStringLiteral("m%1").arg(i), i, QString::fromLatin1(author),
                                     body, ago((count - i) * 7), QStringLiteral("t9"));
              m.status = MessageStatus::read;
              if (QLatin1String(author) == QLatin1String("support"))
                  m.authorName = QStringLiteral("Ирина, поддержка");
              MessageRows::insert(s, m);
          }
          // The fourth hit comes from a file name: the text of m2500 itself is filler. This puts a
          // result of another kind among the messages.
          AttachmentPatch guide;
          guide.id = QStringLiteral("a1");
          guide.messageId = QStringLiteral("m2500");
          guide.name = QStringLiteral("Инструкция по замене картриджа принтера.pdf");
          guide.mime = QStringLiteral("application/pdf");
          guide.bytes = 182044;
          guide.kind = QStringLiteral("document");
          guide.status = AttachmentStatus::ready;
          AttachmentRows::insert(s, guide);
      }).waitForFinished();
    rig.open();
    rig.chat->setRealtimeStatus(RealtimeStatus::connected);
    // As Control+F does (a bare X server has no window manager to make the window active).
    rig.view->requestActivate();
    QMetaObject::invokeMethod(rig.root(), "openSearch");
    QTRY_VERIFY(rig.shown(QStringLiteral("searchView")));
    rig.chat->search()->setQuery(QStringLiteral("принтер"));
    // Three messages and one file. The query is in lower case and in the base form, while the
    // texts have "Принтер" and "принтера", so the count also depends on case and word endings
    // being matched.
    QTRY_COMPARE(rig.chat->search()->results()->rowCount(), 4);
    QTest::keyClick(rig.view.get(), Qt::Key_Down);
    QTest::qWait(300);
    save(rig, QStringLiteral("chat-search.png"));

    // The oldest result, 2,850 messages back: the feed opens there, the message highlighted.
    QTest::keyClick(rig.view.get(), Qt::Key_Down);
    QTest::keyClick(rig.view.get(), Qt::Key_Down);
    QTest::keyClick(rig.view.get(), Qt::Key_Return);
    // The highlighted id shows that the jump reached the right message. Not being at the newest
    // end shows that the feed really moved there.
    QTRY_COMPARE(rig.feed->highlightedId(), QStringLiteral("m150"));
    QTRY_VERIFY(!rig.feed->atNewest());
    QTest::qWait(400);
    // Calls saveWindow() directly, so a sync error would not be reported for this picture.
    saveWindow(*rig.view, QStringLiteral("chat-search-jump.png"));
}

void quickAndOffHours()
{
    ChatScreenRig rig;
    const QTime now = QTime::currentTime();
    // Gives hours and minutes as std::string, the form the rig's JSON takes. Seconds are cut off.
    const auto hhmm = [](QTime t) { return t.toString(QStringLiteral("HH:mm")).toStdString(); };
    // Working hours are set from one to two hours ahead, so the present moment is outside them
    // whenever this runs. QTime wraps at midnight: at 23:30 the hours become 00:30 to 01:30, which
    // still leaves 23:30 out.
    rig.desk.admin(
        "PATCH", "/admin/settings",
        {{"offhours_notice", "Сейчас нерабочее время поддержки. Ответим с 09:00 по МСК."},
         {"support_hours", {{"from", hhmm(now.addSecs(3600))}, {"to", hhmm(now.addSecs(7200))}}},
         {"organization_name", "ООО «Ромашка»"}});
    rig.desk.admin(
        "PUT", "/admin/quick-messages",
        {{"items",
          {{{"code", "printer"}, {"title", "Не печатает чек"}, {"body", "Касса не печатает чек."}},
           {{"code", "shift"},
            {"title", "Не открывается смена"},
            {"body", "Не могу открыть смену."}},
           {{"code", "fn"}, {"title", "Ошибка ФН"}, {"body", "Касса пишет об ошибке ФН."}},
           {{"code", "net"}, {"title", "Нет связи с ОФД"}, {"body", "Чеки не уходят в ОФД."}}}}});
    // The desk is set up first and the session started after, so the settings and quick messages
    // are in place when the terminal first asks for them.
    signIn(rig);
    rig.open();
    rig.chat->setRealtimeStatus(RealtimeStatus::connected);
    QTRY_VERIFY(rig.shown("quickMessageBar"));
    save(rig, QStringLiteral("chat-quick-offhours.png"));
}

} // namespace

// Each slot makes one scene with a rig of its own, so nothing carries over between pictures and a
// single one can be made by naming its slot on the command line.
class ChatScreenshots : public QObject
{
    Q_OBJECT

private slots:
    void emptyChat() { empty(); }
    void conversationWithAFailedMessage() { conversation(); }
    void dropOverlay() { drop(); }
    void closedTicket() { closed(); }
    void attachmentTiles() { attachments(); }
    void imageViewerZoomed() { viewer(); }
    void sidePanelAndThread() { history(); }
    void quickMessagesAndOffHours() { quickAndOffHours(); }
    void searchAndJump() { search(); }
};

QTEST_MAIN(ChatScreenshots)
#include "chat_screenshots.moc"
