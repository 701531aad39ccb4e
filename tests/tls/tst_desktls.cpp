#include "DeskFixture.h"
#include "core/StorageClient.h"
#include "core/realtime/RealtimeSocket.h"
#include "platform/TrustedRoots.h"
#include "support/Await.h"
#include "support/ClientRig.h"
#include "support/LogWatch.h"
#include "support/LoopbackCertificates.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using json = nlohmann::ordered_json;

namespace {

const QString realtimeKey = QStringLiteral("tls-key");

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QString text(const json &value)
{
    return QString::fromStdString(value.get<std::string>());
}

qsizetype trustedCount()
{
    return QSslConfiguration::defaultConfiguration().caCertificates().size();
}

/// The terminal key where the client looks for it, as pairing leaves it.
void storeKey(const ClientRig &rig, const QString &token)
{
    QDir().mkpath(rig.directory);
    QVERIFY(writeBytes(rig.terminalPath(),
                       R"({"terminal_code":"K-1","token":")" + token.toUtf8() + "\"}"));
}

} // namespace

// The trust store is process-wide: this binary starts with the system's roots only, and the
// cases run in the order written, the test authority being added in the middle of the proof.
class DeskTlsTest : public QObject
{
    Q_OBJECT

    QTemporaryDir _dir;
    std::unique_ptr<DeskFixture> _desk;
    QString _terminalId;
    QString _token;

    QString file(const char *name) const { return _dir.filePath(QString::fromLatin1(name)); }
    QUrl apiUrl() const { return _desk->apiUrl(); }

private slots:
    void initTestCase()
    {
        AppLog::init();
        // An authority of this run only, and a server certificate for 127.0.0.1 signed by it.
        const QString d = _dir.path();
        QVERIFY(LoopbackCertificates::make(d, QStringLiteral("Kestrava Test CA")));

        _desk = std::make_unique<DeskFixture>(
            QStringList{"--realtime-key", realtimeKey},
            DeskFixture::Tls{file("server.pem"), file("server.key"), file("ca.pem")});
        QVERIFY(_desk->baseUrl().startsWith("https://127.0.0.1:"));
        const json made = _desk->admin("POST", "/admin/terminals", {{"name", "Касса 1"}});
        _terminalId = text(made["terminal"]["id"]);
        _token = text(made["token"]);
    }

    void bundledFileIsInstalled()
    {
        const qsizetype before = trustedCount();
        TrustedRoots::addBundledTrustedRoots();
        const qsizetype after = trustedCount();
        QVERIFY2(after > before, qPrintable(QStringLiteral("%1 → %2").arg(before).arg(after)));
    }

    void missingFileIsReportedAndStartupGoesOn()
    {
        LogWatch log;
        const qsizetype before = trustedCount();
        TrustedRoots::addBundledTrustedRoots(file("absent.pem"));
        QVERIFY2(log.contains("INFO [debug] Корни сертификатов не добавлены: "),
                 qPrintable(log.dump()));
        QCOMPARE(trustedCount(), before);
    }

    void deskRefusesBadTlsFiles_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        QTest::newRow("certificate without key") << QStringList{"--tls-cert", "server.pem"} << 2
                                                 << "--tls-cert and --tls-key go together";
        QTest::newRow("certificate file missing")
            << QStringList{"--tls-cert", "absent.pem", "--tls-key", "server.key"} << 1
            << "cannot read";
        QTest::newRow("key file holds no key")
            << QStringList{"--tls-cert", "server.pem", "--tls-key", "ca.pem"} << 1
            << "no unencrypted PEM private key";
        QTest::newRow("certificate file holds no certificate")
            << QStringList{"--tls-cert", "server.key", "--tls-key", "server.key"} << 1
            << "no PEM certificate";
    }

    // A desk that cannot serve TLS as asked must not come up at all (let alone in plain).
    void deskRefusesBadTlsFiles()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        QProcess desk;
        desk.setWorkingDirectory(_dir.path());
        desk.start(QStringLiteral(KESTRAVA_DESK_PATH), QStringList{"--port", "0"} + arguments);
        QVERIFY(desk.waitForFinished(15000));
        QCOMPARE(desk.readAllStandardOutput(), QByteArray());
        const QString error = QString::fromUtf8(desk.readAllStandardError());
        QCOMPARE(desk.exitCode(), exitCode);
        QVERIFY2(error.contains(message), qPrintable(error));
    }

    // Refused while the desk's authority is unknown, over HTTPS and WSS alike; trusted once the
    // roots of a bundle holding it are added.
    void trustComesFromTheAddedRoots()
    {
        const QUrl endpoint(_desk->baseUrl().replace("https://", "wss://") + "/ws/app/" +
                            realtimeKey + "?protocol=7&client=kestrava&version=1");
        std::unique_ptr<ClientRig> authorizing;
        RealtimeSocket socket(
            [endpoint] { return endpoint; },
            [&authorizing](QString socketId, QString channel) -> QCoro::Task<json> {
                json body;
                body["socket_id"] = socketId.toStdString();
                body["channel_name"] = channel.toStdString();
                const ApiResponse answer =
                    co_await authorizing->api().post(QStringLiteral("/broadcasting/auth"), body);
                co_return answer.body;
            });
        bool everConnected = false;
        QObject::connect(&socket, &RealtimeSocket::statusChanged, [&](RealtimeStatus status) {
            everConnected = everConnected || status == RealtimeStatus::connected;
        });
        QSignalSpy retries(&socket, &RealtimeSocket::reconnectScheduled);
        QSignalSpy events(&socket, &RealtimeSocket::eventReceived);

        {
            ClientRig untrusting(apiUrl(), 1.0, "Untrusting");
            storeKey(untrusting, _token);
            try {
                await(untrusting.api().get("/me"));
                QFAIL("an unknown authority was trusted");
            } catch (const RequestError &error) {
                QCOMPARE(toString(error.kind()), toString(TransportFailureKind::badCertificate));
                QCOMPARE(error.appException()->message(), AppException::secureConnectionText);
            }

            // An upload to a storage address goes over a connection of its own: refused alike.
            const QString scan = file("scan.txt");
            QVERIFY(writeBytes(scan, "scan"));
            StorageClient storage;
            try {
                await(storage.putFile(QUrl(_desk->baseUrl() + "/storage/uploads/u1"), scan));
                QFAIL("an upload trusted an unknown authority");
            } catch (const RequestError &error) {
                QCOMPARE(toString(error.kind()), toString(TransportFailureKind::badCertificate));
            }

            socket.connect();
            QVERIFY(retries.wait(TestTime::scaled(15000)));
            socket.disconnect();
            QVERIFY(!everConnected);
            // Neither got past the handshake: nothing reached the desk's API or its hub.
            QCOMPARE(_desk->admin("GET", "/admin/requests").size(), 0u);
            QCOMPARE(_desk->admin("GET", "/admin/realtime/sockets").size(), 0u);
        }

        // A bundle as shipped may hold a block that does not parse: it must not keep the rest
        // out.
        const QString bundle = file("bundle.pem");
        QVERIFY(writeBytes(bundle, "-----BEGIN CERTIFICATE-----\nnot base64 at all\n"
                                   "-----END CERTIFICATE-----\n" +
                                       readBytes(file("ca.pem"))));
        const qsizetype before = trustedCount();
        TrustedRoots::addBundledTrustedRoots(bundle);
        QCOMPARE(trustedCount(), before + 1);

        // A client made after the roots were added, as at start-up, where they come first. The
        // realtime socket opens a new connection for each attempt, so the same one now succeeds.
        authorizing = std::make_unique<ClientRig>(apiUrl(), 1.0, "Trusting");
        storeKey(*authorizing, _token);
        ApiResponse me;
        try {
            me = await(authorizing->api().get("/me"));
        } catch (const RequestError &error) {
            QFAIL(error.what() + QByteArray(" ") + error.failure().error.value_or("").toUtf8());
        }
        QCOMPARE(me.status, 200);
        QCOMPARE(text(me.body["data"]["realtime"]["key"]), realtimeKey);

        const QString channel = QStringLiteral("private-terminal.") + _terminalId;
        socket.subscribe(channel);
        socket.connect();
        QTRY_VERIFY_WITH_TIMEOUT(socket.confirmedChannels().contains(channel), 15000);
        QCOMPARE(socket.status(), RealtimeStatus::connected);

        _desk->admin("POST", "/admin/terminals/" + _terminalId + "/messages",
                     {{"body", "Здравствуйте!"}});
        const auto messageArrived = [&events] {
            for (const QList<QVariant> &arguments : std::as_const(events)) {
                if (arguments.first().value<RealtimeEvent>().event == u"MessageCreated")
                    return true;
            }
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(messageArrived(), 15000);
        socket.dispose();
    }

    // A file up and down through the storage links, which now say https: the upload body is
    // read and the download written in pieces through the encrypted connection.
    void filesStreamThroughTls()
    {
        ClientRig rig(apiUrl(), 1.0, "Files");
        storeKey(rig, _token);
        QByteArray content(6 * 1024 * 1024 + 123, Qt::Uninitialized);
        QRandomGenerator(7).fillRange(reinterpret_cast<quint32 *>(content.data()),
                                      content.size() / sizeof(quint32));
        const QString path = file("payload.bin");
        QVERIFY(writeBytes(path, content));

        try {
            json announce;
            announce["filename"] = "payload.bin";
            announce["mime"] = "application/octet-stream";
            announce["bytes"] = content.size();
            const json upload = await(rig.api().post("/uploads", announce)).body["data"];
            const QUrl url(text(upload["url"]));
            QCOMPARE(url.scheme(), QStringLiteral("https"));

            // The body is encrypted and paced on this thread, and the answer is held back a
            // while: neither may hold the loop.
            _desk->admin(
                "POST", "/admin/faults",
                json{{"method", "PUT"}, {"path", "/storage/uploads/*"}, {"delay_ms", 300}});
            StorageClient storage;
            const StorageClient::Headers headers{{"Content-Type", "application/octet-stream"}};
            EventLoopChecker loop;
            QCOMPARE(awaitTurning(loop, storage.putFile(url, path, headers)).status, 201);

            json message;
            message["client_message_id"] = "c-tls";
            message["upload_ids"] = json::array({upload["upload_id"]});
            QCOMPARE(await(rig.api().post("/messages", message)).status, 201);

            const json link =
                await(rig.api().get("/attachments/" + text(upload["upload_id"]) + "/url"))
                    .body["data"];
            const ApiResponse downloaded = await(storage.get(QUrl(text(link["url"]))));
            QCOMPARE(downloaded.status, 200);
            QVERIFY(downloaded.bytes == content);
        } catch (const RequestError &error) {
            QFAIL(error.what() + QByteArray(" ") + error.failure().error.value_or("").toUtf8());
        } catch (const std::exception &error) {
            // A transfer that stalls ends here ("task did not finish in time").
            QFAIL(error.what());
        }
    }
};

QTEST_MAIN(DeskTlsTest)
#include "tst_desktls.moc"
