/*
 * Proves that a TLS server signed by an unknown authority is refused until that authority is added
 * to the process-wide roots, and accepted afterwards. The set-up has the openssl tool build a
 * throwaway authority and a server certificate in a temporary folder, which the last case loads
 * into a local HTTPS server. Qt Test runs the cases in the order they are declared, and that order
 * matters: added roots stay for the rest of the process, so the refusals must be checked before
 * the authority goes in.
 */
#include "Await.h"
#include "ClientRig.h"
#include "LocalServer.h"
#include "LogWatch.h"
#include "core/StorageClient.h"
#include "platform/TrustedRoots.h"

#include <QFile>
#include <QProcess>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>

namespace {

// The arguments use bare file names, so they resolve inside the given folder. A tool that cannot
// be started, runs past 30 seconds or exits with a non-zero code gives false.
bool openssl(const QStringList &arguments, const QString &folder)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral("openssl"), arguments);
    return process.waitForFinished(30000) && process.exitCode() == 0;
}

// A file that cannot be opened gives empty bytes, which show up later as a null certificate or
// key.
QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// The trust store is process-wide, so this binary starts with only the system's roots and adds
// its own exactly once, in the order the cases below need.
class TrustedRootsTest : public QObject
{
    Q_OBJECT

    QTemporaryDir _dir;

private slots:
    // A failed check here makes Qt Test skip the cases below, so none of them runs with half-made
    // certificates.
    void initTestCase()
    {
        AppLog::init();
        // A certificate authority of this run only, and a server certificate for 127.0.0.1.
        const QString d = _dir.path();
        // With -x509 the output is a self-signed certificate instead of a request, and -nodes
        // leaves the key unencrypted so that no later step asks for a passphrase.
        QVERIFY(openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt",
                         "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", "ca.key", "-out",
                         "ca.pem", "-days", "2", "-subj", "/CN=Kestrava Test CA"},
                        d));
        QVERIFY(
            openssl({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                     "-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=127.0.0.1"},
                    d));
        QFile ext(_dir.filePath("ext.cnf"));
        QVERIFY(ext.open(QIODevice::WriteOnly));
        ext.write("subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n");
        // Closing writes the buffered text to disk before openssl, a separate process, reads it.
        ext.close();
        QVERIFY(
            openssl({"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
                     "-CAcreateserial", "-out", "server.pem", "-days", "2", "-extfile", "ext.cnf"},
                    d));
    }

    void bundledFileIsInstalled()
    {
        // Only growth is checked, so the bundle can gain or lose certificates without a change
        // here.
        const qsizetype before = QSslConfiguration::defaultConfiguration().caCertificates().size();
        TrustedRoots::addBundledTrustedRoots();
        const qsizetype after = QSslConfiguration::defaultConfiguration().caCertificates().size();
        QVERIFY2(after > before, qPrintable(QStringLiteral("%1 → %2").arg(before).arg(after)));
    }

    void missingFileIsReportedAndStartupGoesOn()
    {
        LogWatch log;
        TrustedRoots::addBundledTrustedRoots(_dir.filePath("absent.pem"));
        QVERIFY2(log.contains("INFO [debug] Корни сертификатов не добавлены: "),
                 qPrintable(log.dump()));
    }

    void ownRootMakesTheServerTrusted()
    {
        // The key is read as Ec because the set-up made it on an elliptic curve; another algorithm
        // would give a null key.
        const QSslCertificate certificate(readBytes(_dir.filePath("server.pem")), QSsl::Pem);
        const QSslKey key(readBytes(_dir.filePath("server.key")), QSsl::Ec, QSsl::Pem);
        QVERIFY(!certificate.isNull());
        QVERIFY(!key.isNull());
        LocalServer server(
            [](const LocalServer::Request &) {
                return LocalServer::answer(200, R"({"data":{"status":"ok"}})");
            },
            certificate, key);
        ClientRig rig(QUrl(server.url(QStringLiteral("https")) + "/api/v1"), 1.0);

        // Not trusted yet: the certificate message, and no request reaches the server.
        try {
            await(rig.api().get("/ping"));
            QFAIL("an unknown authority was trusted");
        } catch (const RequestError &error) {
            QCOMPARE(toString(error.kind()), toString(TransportFailureKind::badCertificate));
            QCOMPARE(error.appException()->message(),
                     "Не удалось установить защищённое соединение с сервером");
        }
        QCOMPARE(server.requests().size(), 0);
        // The same for an upload to a storage address, which goes over a connection of its own.
        QTemporaryFile upload;
        QVERIFY(upload.open());
        upload.write("scan");
        // The upload is given a file name, so the bytes must have left this object's buffer first.
        upload.flush();
        const QUrl storageUrl(server.url(QStringLiteral("https")) + "/storage/uploads/u1");
        StorageClient storage;
        try {
            await(storage.putFile(storageUrl, upload.fileName()));
            QFAIL("an upload trusted an unknown authority");
        } catch (const RequestError &error) {
            QCOMPARE(toString(error.kind()), toString(TransportFailureKind::badCertificate));
        }
        QCOMPARE(server.requests().size(), 0);

        // One broken block before the root does not keep the root out.
        const QByteArray pem = "-----BEGIN CERTIFICATE-----\nnot base64 at all\n"
                               "-----END CERTIFICATE-----\n" +
                               readBytes(_dir.filePath("ca.pem"));
        // Two blocks go in and one is malformed, so the count of added roots is 1.
        QCOMPARE(TrustedRoots::addFromPem(pem), 1);

        // A client made after the roots were added, as at start-up, where they are added first.
        ClientRig trusting(QUrl(server.url(QStringLiteral("https")) + "/api/v1"), 1.0, "Trusting");
        ApiResponse response;
        try {
            response = await(trusting.api().get("/ping"));
        } catch (const RequestError &error) {
            QFAIL(error.what() + QByteArray(" ") + error.failure().error.value_or("").toUtf8());
        }
        QCOMPARE(response.status, 200);
        QCOMPARE(server.requests().size(), 1);

        // The StorageClient that was refused above now succeeds without being rebuilt. Its request
        // is at index 1, after the ping at index 0.
        const ApiResponse stored = await(storage.putFile(storageUrl, upload.fileName()));
        QCOMPARE(stored.status, 200);
        QCOMPARE(server.requests().value(1).body, QByteArray("scan"));
    }
};

QTEST_MAIN(TrustedRootsTest)
#include "tst_trustedroots.moc"
