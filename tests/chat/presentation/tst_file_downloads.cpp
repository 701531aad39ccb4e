// Downloads of server files against small loopback servers of the test's own: the rules the
// storage client keeps (a size bound, a stall time-out, no plain http under an https server, the
// address's signature kept out of the log) and part files of their own.
#include "core/ExitSteps.h"
#include "features/chat/presentation/attachments/FileDownload.h"
#include "features/chat/presentation/attachments/PictureCache.h"
#include "support/Await.h"

#include <QDir>
#include <QFileInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {

/// Answers every request with a body of `length` bytes announced in its head (unless
/// `announce` is false: then the connection's end ends it), written piece by piece as the client
/// takes them; after `stallAfter` bytes of body it sends nothing more and keeps the connection.
class StreamingServer : public QObject
{
public:
    qint64 length = 0;
    bool announce = true;
    qint64 stallAfter = -1;
    /// Body bytes written so far, over all connections.
    qint64 sent = 0;
    int requests = 0;

    StreamingServer()
    {
        _server.listen(QHostAddress::LocalHost, 0);
        connect(&_server, &QTcpServer::pendingConnectionAvailable, this, [this] {
            while (QTcpSocket *socket = _server.nextPendingConnection())
                serve(socket);
        });
    }
    QString url(const QString &path = QStringLiteral("/file")) const
    {
        return QStringLiteral("http://127.0.0.1:%1").arg(_server.serverPort()) + path;
    }

    /// The byte at `offset` of every body: a pattern a garbled file would not keep.
    static char byteAt(qint64 offset) { return char('a' + offset % 23); }

private:
    void serve(QTcpSocket *socket)
    {
        auto head = std::make_shared<QByteArray>();
        auto offset = std::make_shared<qint64>(-1);
        auto more = [this, socket, offset] {
            constexpr qint64 piece = 64 * 1024;
            while (*offset >= 0 && *offset < length && socket->bytesToWrite() < 4 * piece) {
                if (stallAfter >= 0 && *offset >= stallAfter)
                    return;
                const qint64 size = std::min(piece, length - *offset);
                QByteArray chunk(size, Qt::Uninitialized);
                for (qint64 i = 0; i < size; ++i)
                    chunk[i] = byteAt(*offset + i);
                socket->write(chunk);
                *offset += size;
                sent += size;
            }
            if (*offset >= length)
                socket->disconnectFromHost();
        };
        connect(socket, &QTcpSocket::bytesWritten, socket, more);
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, head, offset, more] {
            head->append(socket->readAll());
            if (*offset >= 0 || !head->contains("\r\n\r\n"))
                return;
            ++requests;
            QByteArray answer = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n";
            if (announce)
                answer += "Content-Length: " + QByteArray::number(length) + "\r\n";
            answer += "Connection: close\r\n\r\n";
            socket->write(answer);
            *offset = 0;
            more();
        });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

    QTcpServer _server;
};

/// What a fetch raised, or an empty text when it succeeded.
QString failureOf(FileDownload &download, const QUrl &url, const QString &target, qint64 longest)
{
    try {
        await(download.fetch(url, target, longest), 60'000);
    } catch (const std::exception &error) {
        return QString::fromStdString(error.what());
    }
    return {};
}

bool intact(const QString &path, qint64 length)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() != length)
        return false;
    const QByteArray bytes = file.readAll();
    for (qint64 i = 0; i < length; ++i) {
        if (bytes[i] != StreamingServer::byteAt(i))
            return false;
    }
    return true;
}

const QUrl plainServer(QStringLiteral("http://127.0.0.1:1"));

} // namespace

class FileDownloadsTest : public QObject
{
    Q_OBJECT

private slots:
    // "Выйти" ends the process without clean-up and a crash leaves what it had: pictures of an
    // earlier run go when the cache is first used, and the cache is emptied just before "Выйти".
    void thePictureCacheLastsOneRun()
    {
        const QString dir = QDir(qEnvironmentVariable("XDG_CACHE_HOME"))
                                .filePath(QStringLiteral("kestrava-help-pictures"));
        QVERIFY(QDir().mkpath(dir));
        QFile left(QDir(dir).filePath(QStringLiteral("earlier-run.preview")));
        QVERIFY(left.open(QIODevice::WriteOnly));
        left.close();

        QCOMPARE(PictureCache::folder(), dir);
        QCOMPARE(QDir(dir).entryList(QDir::Files), QStringList());
        QFile kept(QDir(dir).filePath(QStringLiteral("this-run.preview")));
        QVERIFY(kept.open(QIODevice::WriteOnly));
        kept.close();
        QCOMPARE(PictureCache::folder(), dir);
        QCOMPARE(QDir(dir).entryList(QDir::Files), QStringList{QStringLiteral("this-run.preview")});

        ExitSteps::run();
        QCOMPARE(QDir(dir).entryList(QDir::Files), QStringList());
    }

    void boundedByTheAnnouncedSize_data()
    {
        QTest::addColumn<qint64>("length");
        QTest::addColumn<bool>("announce");
        QTest::addColumn<bool>("taken");
        const qint64 bound = FileDownload::longestFor(100'000);
        QTest::newRow("at the bound") << bound << true << true;
        QTest::newRow("one byte beyond, announced") << bound + 1 << true << false;
        QTest::newRow("300 MB announced") << qint64(300) * 1024 * 1024 << true << false;
        QTest::newRow("300 MB without a length") << qint64(300) * 1024 * 1024 << false << false;
    }
    void boundedByTheAnnouncedSize()
    {
        QFETCH(qint64, length);
        QFETCH(bool, announce);
        QFETCH(bool, taken);
        StreamingServer server;
        server.length = length;
        server.announce = announce;
        QTemporaryDir folder;
        const QString target = folder.filePath(QStringLiteral("видео.mp4"));
        FileDownload download(plainServer);
        const QString failure =
            failureOf(download, QUrl(server.url()), target, FileDownload::longestFor(100'000));
        QCOMPARE(failure.isEmpty(), taken);
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files),
                 taken ? QStringList{QStringLiteral("видео.mp4")} : QStringList());
        if (taken)
            QVERIFY(intact(target, length));
        // Abandoned as soon as it says so, or once past the bound: never read whole.
        QVERIFY2(server.sent < 16 * 1024 * 1024, qPrintable(QString::number(server.sent)));
    }

    void aStalledDownloadIsAbandoned()
    {
        StreamingServer server;
        server.length = 1024 * 1024;
        server.stallAfter = 64 * 1024;
        QTemporaryDir folder;
        FileDownload download(plainServer);
        download.setStallTimeout(std::chrono::milliseconds(300));
        const QString failure = failureOf(download, QUrl(server.url()),
                                          folder.filePath(QStringLiteral("a.bin")), 2 << 20);
        QVERIFY2(failure.contains(QStringLiteral("nothing arrived")), qPrintable(failure));
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList());
    }

    void aCancelledDownloadLeavesNothing()
    {
        StreamingServer server;
        server.length = 1024 * 1024;
        server.stallAfter = 64 * 1024;
        QTemporaryDir folder;
        const QString target = folder.filePath(QStringLiteral("a.bin"));
        FileDownload download(plainServer);
        CancelToken cancel;
        bool ended = false;
        auto fetching = [&]() -> QCoro::Task<> {
            try {
                co_await download.fetch(QUrl(server.url()), target, 2 << 20, {}, &cancel);
            } catch (const std::exception &) {
            }
            ended = true;
        };
        auto task = fetching();
        QTRY_VERIFY(server.sent >= 64 * 1024);
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files).size(), 1);
        cancel.cancel();
        QTRY_VERIFY(ended);
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList());
    }

    // Two saves of one file to one place at the same time: each writes a part file of its own,
    // and the one that ends last leaves the whole file.
    void twoSavesToOneTargetKeepTheirOwnPartFiles()
    {
        StreamingServer server;
        server.length = 3 * 1024 * 1024;
        QTemporaryDir folder;
        const QString target = folder.filePath(QStringLiteral("отчёт.pdf"));
        FileDownload first(plainServer);
        FileDownload second(plainServer);
        int ended = 0;
        QStringList failures;
        auto fetching = [&](FileDownload &download) -> QCoro::Task<> {
            try {
                co_await download.fetch(QUrl(server.url()), target, 4 << 20);
            } catch (const std::exception &error) {
                failures << QString::fromStdString(error.what());
            }
            ++ended;
        };
        auto a = fetching(first);
        auto b = fetching(second);
        QTRY_COMPARE_WITH_TIMEOUT(ended, 2, 30000);
        QCOMPARE(failures, QStringList());
        QCOMPARE(server.requests, 2);
        QVERIFY(intact(target, server.length));
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files),
                 QStringList{QFileInfo(target).fileName()});
    }

    void addressesAServerMayHandOut_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("https under https") << "https://help.example.org"
                                           << "https://files.example.org/a?s=1" << true;
        QTest::newRow("plain http under https") << "https://help.example.org"
                                                << "http://files.example.org/a" << false;
        QTest::newRow("plain http under http") << "http://127.0.0.1:8765"
                                               << "http://127.0.0.1:8765/a" << true;
        QTest::newRow("https under http") << "http://127.0.0.1:8765"
                                          << "https://files.example.org/a" << true;
        QTest::newRow("a local file") << "http://127.0.0.1:8765"
                                      << "file:///etc/passwd" << false;
        QTest::newRow("no host") << "https://help.example.org"
                                 << "https:///a" << false;
    }
    void addressesAServerMayHandOut()
    {
        QFETCH(QString, server);
        QFETCH(QString, url);
        QFETCH(bool, allowed);
        QCOMPARE(FileDownload::allows(QUrl(url), QUrl(server)), allowed);
    }

    void plainHttpUnderAnHttpsServerIsNeverAsked()
    {
        StreamingServer server;
        server.length = 10;
        QTemporaryDir folder;
        FileDownload download(QUrl(QStringLiteral("https://help.example.org")));
        const QString failure = failureOf(download, QUrl(server.url()),
                                          folder.filePath(QStringLiteral("a.bin")), 1 << 20);
        QVERIFY(!failure.isEmpty());
        QCOMPARE(server.requests, 0);
    }

    // The signature of a signed address is a key to the file: a failed download names the
    // address without it.
    void aFailureNamesTheAddressWithoutItsSignature()
    {
        StreamingServer server;
        server.length = 1024 * 1024;
        QTemporaryDir folder;
        FileDownload download(plainServer);
        const QUrl signedUrl(server.url(QStringLiteral("/storage/files/f_1")) +
                             QStringLiteral("?expires=99&signature=s3cr3t"));
        const QString failure =
            failureOf(download, signedUrl, folder.filePath(QStringLiteral("a.bin")), 1000);
        QVERIFY2(failure.contains(QStringLiteral("/storage/files/f_1")), qPrintable(failure));
        QVERIFY2(!failure.contains(QStringLiteral("s3cr3t")), qPrintable(failure));
    }
};

QTEST_GUILESS_MAIN(FileDownloadsTest)
#include "tst_file_downloads.moc"
