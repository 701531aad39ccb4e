// Attachment tiles, the image viewer and file saving on the real chat screen, over a real store
// file and the real desk.
#include "chat/presentation/ChatScreenRig.h"
#include "features/chat/presentation/attachments/AttachmentFiles.h"
#include "features/chat/presentation/attachments/FeedAttachment.h"
#include "features/chat/presentation/attachments/FileDownload.h"
#include "features/chat/presentation/attachments/RemotePicture.h"
#include "support/LocalServer.h"

#include <QImage>
#include <QQmlComponent>
#include <QSignalSpy>
#include <QWheelEvent>
#include <cerrno>
#include <sys/xattr.h>

namespace {

QDateTime minutesAgo(int minutes)
{
    return QDateTime::currentDateTime().addSecs(-60 * minutes);
}

// Writes a plain one-colour PNG into the temporary folder and returns its path. The name is the
// key: a second call with the same name overwrites the first file.
QString writePicture(const QString &name, QSize size = {64, 48})
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(0x33, 0x99, 0x66));
    const QString path = QDir(QDir::tempPath()).filePath(name);
    image.save(path, "PNG");
    return path;
}

// Gives empty bytes when the file cannot be opened, so comparing with a real picture fails instead
// of stopping the test.
QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Fills in a whole row and turns it into a patch, so fields not set here carry the row type's
// defaults. The size is fixed at 1536 bytes, which the size check in the first test relies on.
AttachmentPatch attachmentRow(const QString &id, const QString &messageId, const QString &name,
                              const QString &kind, AttachmentStatus status, qint64 progress = 0,
                              std::optional<QString> localPath = std::nullopt)
{
    LocalAttachment row;
    row.id = id;
    row.messageId = messageId;
    row.name = name;
    row.mime = QStringLiteral("application/octet-stream");
    row.bytes = 1536;
    row.kind = kind;
    row.localPath = localPath;
    row.status = status;
    row.progress = progress;
    return TableColumns::patchOf<AttachmentTable>(row);
}

/// The first attachment the feed shows, newest message first.
std::optional<FeedAttachment> firstAttachment(MessageFeedModel &feed)
{
    // Reads through the model's role, as the screen's delegates do, so the result is what a tile
    // would get and not what the store holds. It is empty until a message with an attachment
    // arrives, so callers wait for a value before using it.
    for (int row = 0; row < feed.rowCount(); ++row) {
        const QVariantList attachments =
            feed.index(row).data(MessageFeedModel::AttachmentsRole).toList();
        if (!attachments.isEmpty())
            return attachments.first().value<FeedAttachment>();
    }
    return std::nullopt;
}

/// Support sends a picture of `size` from the desk and the screen fetches it; the picture's bytes.
QByteArray supportSendsPicture(ChatScreenRig &rig, const QString &name, QSize size)
{
    // The returned bytes are the ones sent, for comparing with what comes back.
    const QByteArray png = bytesOf(writePicture(name, size));
    rig.desk.admin("POST", QStringLiteral("/admin/terminals/%1/messages").arg(rig.terminalId),
                   {{"files",
                     {{{"name", name.toStdString()},
                       {"mime", "image/png"},
                       {"content_base64", png.toBase64().toStdString()}}}}});
    // The click only starts the sync, so the picture is not in the feed when this returns and
    // callers wait for it. The screen has to be open already for the button to exist.
    rig.click(rig.find("refreshButton"));
    return png;
}

} // namespace

class ChatAttachmentsTest : public QObject
{
    Q_OBJECT

private slots:
    // Four attachments of one message, one for each state a tile can be in here: deleted,
    // rejected, uploading and ready. The upload is then moved on and cancelled, and the tiles have
    // to follow without the screen being reopened.
    void tilesFollowTheStore()
    {
        ChatScreenRig rig;
        ChatDatabase &db = rig.store();
        const QString picture = writePicture(QStringLiteral("tile-upload.png"));
        await([&]() -> QCoro::Task<> {
            // The message has no text, so what the feed shows for it comes from its attachments.
            co_await jobs(db).upsert(Seed::message("m1", 1, "terminal", "", minutesAgo(5)));
            co_await jobs(db).insert(
                attachmentRow("att_gone", "m1", "old.pdf", "document", AttachmentStatus::deleted));
            co_await jobs(db).insert(
                attachmentRow("att_bad", "m1", "virus.exe", "document", AttachmentStatus::failed));
            co_await jobs(db).insert(attachmentRow("local:up", "m1", "tile-upload.png", "image",
                                                   AttachmentStatus::uploading, 40, picture));
            co_await jobs(db).insert(
                attachmentRow("att_doc", "m1", "акт.pdf", "document", AttachmentStatus::ready));
        }());
        rig.open();
        QTRY_VERIFY(rig.shown("attachmentTile"));
        QVERIFY(rig.showsText("attachmentGone", QStringLiteral("Файла больше нет")));
        QVERIFY(
            rig.showsText("attachmentRejected", QStringLiteral("«virus.exe» не прошёл проверку")));
        QVERIFY(rig.shown("attachmentLocalPicture"));
        QQuickItem *bar = rig.findShown("attachmentProgress");
        QVERIFY(bar);
        QVERIFY(!bar->property("indeterminate").toBool());
        // The row counts progress from 0 to 100 and the bar from 0 to 1, so 40 is shown as 0.4.
        QCOMPARE(bar->property("value").toDouble(), 0.4);
        // 1536 bytes are 1.5 KB, shown rounded to a whole 2.
        QVERIFY(rig.showsText("attachmentSize", QStringLiteral("2 КБ")));

        // Uploaded but not yet sent: the bar no longer knows how far it is.
        jobs(db)
            .update(QStringLiteral("local:up"),
                    [] {
                        // The patch names just the status, so the stored progress stays at 40. The
                        // bar has to turn indeterminate because of the status and not because the
                        // number went missing.
                        AttachmentPatch change;
                        change.status = AttachmentStatus::uploaded;
                        return change;
                    }())
            .waitForFinished();
        QTRY_VERIFY(rig.findShown("attachmentProgress")->property("indeterminate").toBool());

        rig.click(rig.findShown("attachmentCancel"));
        QTRY_VERIFY(!rig.findShown("attachmentProgress"));
        // Cancelling removes the row from the store and does not merely hide the tile.
        QVERIFY(!jobs(db).attachment(QStringLiteral("local:up")).result().has_value());
        // The neighbouring tiles have to survive the removal of one among them.
        QVERIFY(rig.showsText("attachmentGone", QStringLiteral("Файла больше нет")));
    }

    // Opening and rejecting each dialog must leave no trace: no save under way, no notice, no
    // request and no file in the draft. The last part then accepts a file, which shows that the
    // dialog still works after being rejected.
    void cancelledDialogsDoNothing()
    {
        ChatScreenRig rig;
        ChatDatabase &db = rig.store();
        await([&]() -> QCoro::Task<> {
            co_await jobs(db).upsert(Seed::message("m1", 1, "support", "", minutesAgo(5)));
            co_await jobs(db).insert(
                attachmentRow("att_doc", "m1", "акт.pdf", "document", AttachmentStatus::ready));
        }());
        rig.open();
        QTRY_VERIFY(rig.shown("attachmentSave"));
        // The dialogs are built when first asked for.
        QVERIFY(!rig.root()->findChild<QObject *>(QStringLiteral("saveDialog")));
        // The spy is attached before the click, as it does not see signals sent earlier.
        QSignalSpy asked(&rig.container.get<AttachmentFiles>(), &AttachmentFiles::saveAsked);
        rig.click(rig.findShown("attachmentSave"));
        QTRY_COMPARE(asked.size(), 1);
        QObject *dialog = rig.root()->findChild<QObject *>(QStringLiteral("saveDialog"));
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->property("visible").toBool());
        // The proposed file is the cleaned name in the download folder.
        QCOMPARE(dialog->property("selectedFile").toUrl().fileName(), QStringLiteral("акт.pdf"));

        QMetaObject::invokeMethod(dialog, "reject");
        QTRY_VERIFY(!dialog->property("visible").toBool());
        // Something that must not happen cannot be waited for, so a save started by mistake gets
        // 200 ms to show itself.
        QTest::qWait(200);
        AttachmentFiles &files = rig.container.get<AttachmentFiles>();
        QVERIFY(!files.saving());
        QCOMPARE(files.notice(), QString());
        // Saving begins by asking the desk for the file's address, so no such request means that
        // nothing was started.
        QCOMPARE(rig.requests(QStringLiteral("/api/v1/attachments/att_doc/url")).size(), size_t(0));

        // The attach dialog opens over the same window and, cancelled, adds nothing.
        QVERIFY(!rig.root()->findChild<QObject *>(QStringLiteral("fileDialog")));
        rig.click(rig.find("attachButton"));
        QObject *attach = rig.root()->findChild<QObject *>(QStringLiteral("fileDialog"));
        QVERIFY(attach);
        QTRY_VERIFY(attach->property("visible").toBool());
        QMetaObject::invokeMethod(attach, "reject");
        QTRY_VERIFY(!attach->property("visible").toBool());
        QCOMPARE(rig.draft()->property("fileNames").toStringList(), QStringList());

        // Opened again it is the same dialog, and a chosen file joins the message.
        const QString chosen = writePicture(QStringLiteral("касса.png"));
        // Setting the file and calling accept stands in for a person choosing in the dialog, which
        // a test cannot operate.
        attach->setProperty("selectedFile", QUrl::fromLocalFile(chosen));
        rig.click(rig.find("attachButton"));
        QTRY_VERIFY(attach->property("visible").toBool());
        QMetaObject::invokeMethod(attach, "accept");
        QTRY_COMPARE(rig.draft()->property("fileNames").toStringList(),
                     QStringList{QStringLiteral("касса.png")});
        // A second open must reuse the dialog rather than build another beside it.
        QCOMPARE(rig.root()->findChildren<QObject *>(QStringLiteral("fileDialog")).size(), 1);
    }

    // A tile rebuilt while its picture loads asks for the same file again: one download serves
    // both views, and both end with the whole file.
    void aPictureAskedTwiceAtOnceIsDownloadedOnce()
    {
        ChatScreenRig rig;
        rig.open();
        const QByteArray png = supportSendsPicture(rig, QStringLiteral("twice.png"), {640, 480});
        // The id is the desk's to give, so it can be read only after the sync has brought the
        // message in.
        QTRY_VERIFY_WITH_TIMEOUT(firstAttachment(*rig.feed).has_value(), 10000);
        const QString id = firstAttachment(*rig.feed)->id;

        // The full file, which no tile asks for, so the two views below are its only askers.
        RemotePicture first;
        RemotePicture second;
        // Both pictures get their id in one pass with no event loop running between them, so the
        // second asks while the first is still under way. The preview is switched off before the
        // id is set, so each already wants the full file when it learns which one.
        for (RemotePicture *picture : {&first, &second}) {
            picture->setPreview(false);
            picture->setAttachmentId(id);
        }
        for (RemotePicture *picture : {&first, &second})
            QTRY_COMPARE_WITH_TIMEOUT(picture->status(), RemotePicture::Status::Ready, 10000);
        // The same address for both means one shared file on disk, and the next line shows that it
        // is the whole picture.
        QCOMPARE(first.source(), second.source());
        QCOMPARE(bytesOf(first.source().toLocalFile()), png);

        // The tile on the screen asks for the preview of the same attachment, so the requests are
        // told apart by their query and only those for the full file are counted.
        int asked = 0;
        for (const auto &request : rig.desk.admin(
                 "GET",
                 QStringLiteral("/admin/requests?path=/api/v1/attachments/%1/url").arg(id))) {
            asked += request["query"]["preview"] == "false" ? 1 : 0;
        }
        QCOMPARE(asked, 1);
    }

    // Follows one picture from the desk to the tile and then to a saved file, and repeats the save
    // with a storage that redirects. The second part uses the same folder, so a stray file from it
    // would show up in the listing.
    void serverPictureAndSavedFileComeFromTheDesk()
    {
        ChatScreenRig rig;
        rig.open();
        const QByteArray png = supportSendsPicture(rig, QStringLiteral("photo.png"), {900, 600});
        QTRY_VERIFY_WITH_TIMEOUT(rig.findShown("serverPictureImage"), 10000);
        QQuickItem *image = rig.findShown("serverPictureImage");
        QTRY_COMPARE_WITH_TIMEOUT(image->property("status").toInt(), 1 /* Image.Ready */, 10000);
        // The tile shows a downloaded copy and never the desk's address itself.
        QVERIFY(image->property("source").toUrl().isLocalFile());
        // Decoded at the tile's size, not the picture's.
        QVERIFY(image->property("sourceSize").toSize().width() <= 220);

        const FeedAttachment attachment = firstAttachment(*rig.feed).value_or(FeedAttachment());
        QCOMPARE(attachment.tile, QStringLiteral("image"));
        QTemporaryDir target;
        const QString path = target.filePath(QStringLiteral("saved.png"));
        AttachmentFiles *actions = &rig.container.get<AttachmentFiles>();
        actions->save(attachment.id, QUrl::fromLocalFile(path));
        QTRY_COMPARE_WITH_TIMEOUT(actions->notice(), QStringLiteral("Файл сохранён"), 10000);
        QCOMPARE(bytesOf(path), png);
        // The exact listing also rules out temporary files left under some other name.
        QCOMPARE(QDir(target.path()).entryList(QDir::Files),
                 QStringList{QStringLiteral("saved.png")});
        QVERIFY(!QFile::exists(path + QStringLiteral(".part")));
        // Marked as downloaded, with the storage address but not its signed query.
        char origin[2048];
        // getxattr() gives the length and adds no terminating zero, so the text below is built
        // with that length. It gives -1 on failure and puts the reason in errno.
        const ssize_t length = getxattr(QFile::encodeName(path).constData(), "user.xdg.origin.url",
                                        origin, sizeof origin);
        // Some file systems cannot hold such attributes. Only that error is let through; with any
        // other the length stays negative and the next check fails.
        if (length < 0 && errno == ENOTSUP) {
            qInfo("this file system keeps no user attributes: the download's mark is not checked");
        } else {
            QVERIFY(length > 0);
            const QString marked = QString::fromUtf8(origin, length);
            QVERIFY2(marked.startsWith(QStringLiteral("http://127.0.0.1:")), qPrintable(marked));
            // The query of a storage address carries its signature, which must not stay behind on
            // the saved file.
            QVERIFY2(!marked.contains(u'?'), qPrintable(marked));
        }

        // The desk's storage sends the download elsewhere: refused, nothing written.
        LocalServer elsewhere([](const LocalServer::Request &) {
            // Answers with success, so if the redirect were followed the save would succeed and
            // the checks below would notice.
            return LocalServer::answer(200, "not the file", "text/plain");
        });
        // Set after the first save, so that one runs undisturbed and the refusal has to come from
        // the redirect alone.
        rig.desk.admin("POST", QStringLiteral("/admin/faults"),
                       {{"path", "/storage/files/*"},
                        {"location", (elsewhere.url() + QStringLiteral("/x")).toStdString()}});
        const QString second = target.filePath(QStringLiteral("again.png"));
        actions->save(attachment.id, QUrl::fromLocalFile(second));
        // The notice still holds the success text of the first save, so waiting for the failure
        // text cannot end too early.
        QTRY_COMPARE_WITH_TIMEOUT(actions->notice(), QStringLiteral("Не удалось сохранить файл"),
                                  10000);
        QVERIFY(elsewhere.requests().isEmpty());
        QCOMPARE(QDir(target.path()).entryList(QDir::Files),
                 QStringList{QStringLiteral("saved.png")});
    }

    // A storage that stops sending shows no progress: the cashier can give the save up from the
    // screen, and nothing of it stays on disk.
    void aStalledSaveIsCancelledFromTheScreen()
    {
        ChatScreenRig rig;
        rig.open();
        supportSendsPicture(rig, QStringLiteral("stalled.png"), {300, 200});
        QTRY_VERIFY_WITH_TIMEOUT(firstAttachment(*rig.feed).has_value(), 10000);
        const FeedAttachment attachment = *firstAttachment(*rig.feed);
        // A minute of delay is far longer than the 10 second waits below, so the save cannot
        // finish by itself and only the cancel can end it.
        rig.desk.admin("POST", QStringLiteral("/admin/faults"),
                       {{"path", "/storage/files/*"}, {"delay_ms", 60000}});
        QTemporaryDir target;
        AttachmentFiles *actions = &rig.container.get<AttachmentFiles>();
        actions->save(attachment.id, QUrl::fromLocalFile(target.filePath(QStringLiteral("s.png"))));
        QTRY_VERIFY_WITH_TIMEOUT(rig.findShown("saveCancel"), 10000);
        // With no bytes received there is no share to show, so the text has no number in it.
        QCOMPARE(rig.findShown("saveProgressText")->property("text").toString(),
                 QStringLiteral("Сохранение файла…"));
        rig.click(rig.findShown("saveCancel"));
        QTRY_COMPARE_WITH_TIMEOUT(actions->notice(), QStringLiteral("Сохранение отменено"), 10000);
        QVERIFY(!actions->saving());
        QVERIFY(!rig.findShown("saveProgress"));
        // The target folder is empty, with neither the file nor a partly written one.
        QCOMPARE(QDir(target.path()).entryList(QDir::Files), QStringList());
    }

    // Three ways for an address to lead away from the file asked for. The kind chosen here decides
    // in the test both the address given and where the server redirects to.
    void refusedAddressesLeaveNoFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("file address") << "file";
        QTest::newRow("redirect within the server") << "same origin";
        QTest::newRow("redirect to another server") << "elsewhere";
    }
    void refusedAddressesLeaveNoFile()
    {
        QFETCH(QString, kind);
        LocalServer elsewhere([](const LocalServer::Request &) {
            return LocalServer::answer(200, "secret", "text/plain");
        });
        // Only "/file" redirects. Any other path answers 200 with a body, so a followed redirect
        // would end in a finished download and not in an accidental error.
        LocalServer server([&](const LocalServer::Request &request) {
            if (request.target != "/file")
                return LocalServer::answer(200, "secret", "text/plain");
            // For the redirect within the server this is empty, leaving "Location: /other", a
            // relative address that stays on the same server. For the other kind it is the second
            // server's full address.
            const QString to = kind == QLatin1String("elsewhere") ? elsewhere.url() : QString();
            return QByteArray("HTTP/1.1 302 Found\r\nLocation: ") + to.toUtf8() +
                   "/other\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        });
        const QString source = writePicture(QStringLiteral("local-secret.png"));
        // The local file really exists and can be read, so the refusal has to come from the kind
        // of address and not from a missing file.
        const QUrl url = kind == QLatin1String("file")
                             ? QUrl::fromLocalFile(source)
                             : QUrl(server.url() + QStringLiteral("/file"));
        QTemporaryDir target;
        const QString path = target.filePath(QStringLiteral("out.bin"));
        // The download is built for the test server's address, so "/file" itself is a permitted
        // start and the redirect is what gets refused.
        FileDownload download(QUrl(server.url()));
        bool raised = false;
        try {
            await(download.fetch(url, path, 1 << 20));
        } catch (const std::exception &) {
            // Just the fact that it raised is kept, as the three kinds may fail with different
            // messages.
            raised = true;
        }
        QVERIFY(raised);
        QVERIFY(elsewhere.requests().isEmpty());
        // A local address must cause no request at all. A redirect costs one, for "/file" itself,
        // and a second would mean that "/other" was fetched.
        QCOMPARE(server.requests().size(), kind == QLatin1String("file") ? 0 : 1);
        QCOMPARE(QDir(target.path()).entryList(QDir::Files), QStringList());
    }

    // Runs the viewer in a window of its own. The rig's chat screen is not opened; the rig serves
    // to check that the desk received no request for this picture.
    void viewerZoomsWithinItsLimits()
    {
        ChatScreenRig rig;
        const QString picture = writePicture(QStringLiteral("viewer.png"), {400, 300});
        // Declared before the view so that it outlives it, as the view needs its engine until it
        // is destroyed.
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQuickView view(&engine, nullptr);
        LocalAttachment row;
        row.id = QStringLiteral("att_local");
        row.name = QStringLiteral("viewer.png");
        row.kind = QStringLiteral("image");
        row.localPath = picture;
        // Built from a stored row the way the feed's attachments are typed, so the viewer gets the
        // same value type as from a tile. It has to be set before setSource(), which creates the
        // root object.
        view.setInitialProperties({{"attachment", QVariant::fromValue(FeedAttachment::of(row))}});
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.resize(800, 600);
        view.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Kestrava/Help/ImageViewerScreen.qml")));
        QCOMPARE(view.status(), QQuickView::Ready);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QObject *viewer = view.rootObject();
        QTRY_COMPARE(viewer->findChild<QQuickItem *>("viewerPicture")->property("status").toInt(),
                     1);

        const QPoint at(300, 300);
        // Separate clicks of the test library never count as one double tap; this one does.
        const auto doubleTap = [&] { QTest::mouseDClick(&view, Qt::LeftButton, {}, at); };
        doubleTap();
        QTRY_COMPARE(viewer->property("zoom").toDouble(), 2.5);
        // Leaves time between the two double clicks, so the second is not taken as a continuation
        // of the first.
        QTest::qWait(600);
        doubleTap();
        QTRY_COMPARE(viewer->property("zoom").toDouble(), 1.0);

        // A wheel notch is 120 in Qt's units, so 240 is two notches. The pointer stands at the
        // same spot as for the double tap.
        const auto wheel = [&](int delta) {
            QWheelEvent event(QPointF(at), view.mapToGlobal(QPointF(at)), QPoint(),
                              QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                              false);
            QCoreApplication::sendEvent(&view, &event);
        };
        // Twenty notches each way are meant to go well past the limits. The zoom has to stop at
        // exactly 8 going in and 1 going out.
        for (int i = 0; i < 10; ++i)
            wheel(240);
        QCOMPARE(viewer->property("zoom").toDouble(), 8.0);
        for (int i = 0; i < 10; ++i)
            wheel(-240);
        QCOMPARE(viewer->property("zoom").toDouble(), 1.0);

        // A picture on this computer never asks the server for an address.
        QCOMPARE(rig.requests(QStringLiteral("/api/v1/attachments/att_local/url")).size(),
                 size_t(0));

        // Its save action asks where to, proposing the picture's name, over the viewer's window.
        QVERIFY(!viewer->findChild<QObject *>("saveDialog"));
        // The click goes to the window, so the centre of the button is turned into window
        // coordinates first.
        QQuickItem *save = viewer->findChild<QQuickItem *>("viewerSave");
        QTest::mouseClick(&view, Qt::LeftButton, {},
                          save->mapToScene(save->boundingRect().center()).toPoint());
        QObject *dialog = viewer->findChild<QObject *>("saveDialog");
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->property("visible").toBool());
        QCOMPARE(dialog->property("selectedFile").toUrl().fileName(), QStringLiteral("viewer.png"));
        // The dialog has to belong to the viewer's window and not to the chat's, or it could open
        // behind the picture it is about.
        QCOMPARE(dialog->property("parentWindow").value<QWindow *>(), &view);
        // Closed before the test ends, so the dialog is not open when the view is destroyed.
        QMetaObject::invokeMethod(dialog, "reject");
        QTRY_VERIFY(!dialog->property("visible").toBool());
    }
};

QTEST_MAIN(ChatAttachmentsTest)
#include "tst_chat_attachments.moc"
