#include "DeskFixture.h"
#include "core/AppLog.h"
#include "core/TrustGate.h"
#include "platform/TrustedRoots.h"
#include "support/Await.h"
#include "support/ClientRig.h"
#include "support/LoopbackCertificates.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPromise>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

using json = nlohmann::ordered_json;

namespace {

QString text(const json &value)
{
    return QString::fromStdString(value.get<std::string>());
}

QString tokenOf(DeskFixture &desk)
{
    return text(desk.admin("POST", "/admin/terminals", {{"name", "Касса 1"}})["token"]);
}

/// The terminal key where the client looks for it, as pairing leaves it.
void storeKey(const ClientRig &rig, const QString &token)
{
    QDir().mkpath(rig.directory);
    QFile key(rig.terminalPath());
    QVERIFY(key.open(QIODevice::WriteOnly));
    key.write(R"({"terminal_code":"K-1","token":")" + token.toUtf8() + "\"}");
}

} // namespace

// Start-up reads the bundled roots on a worker thread while requests may already be on their
// way: an https exchange must wait for them, plain http must not. This binary's trust store
// starts with the system's roots only; the desk's authority is made at test time.
class TrustGateTest : public QObject
{
    Q_OBJECT

    QTemporaryDir _dir;
    std::unique_ptr<DeskFixture> _tlsDesk;
    std::unique_ptr<DeskFixture> _plainDesk;
    QString _tlsToken;
    QString _plainToken;

    QString file(const char *name) const { return _dir.filePath(QString::fromLatin1(name)); }

private slots:
    void initTestCase()
    {
        AppLog::init();
        const QString d = _dir.path();
        QVERIFY(LoopbackCertificates::make(d, QStringLiteral("Kestrava Gate CA")));
        _tlsDesk = std::make_unique<DeskFixture>(
            QStringList{},
            DeskFixture::Tls{file("server.pem"), file("server.key"), file("ca.pem")});
        _plainDesk = std::make_unique<DeskFixture>();
        _tlsToken = tokenOf(*_tlsDesk);
        _plainToken = tokenOf(*_plainDesk);
    }

    // Plain http goes at once, even while the roots are still being read (they never are here).
    void plainHttpDoesNotWait()
    {
        QPromise<void> neverDone;
        neverDone.start();
        TrustGate::holdUntil(neverDone.future());
        ClientRig rig(_plainDesk->apiUrl(), 1.0, "Plain");
        storeKey(rig, _plainToken);
        const ApiResponse me = await(rig.api().get("/me"), 5000);
        QCOMPARE(me.status, 200);
        neverDone.finish();
    }

    // The desk's authority arrives only after the request was started: without the wait the
    // handshake would already have refused the certificate.
    void httpsWaitsForTheRoots()
    {
        QPromise<void> reading;
        reading.start();
        TrustGate::holdUntil(reading.future());
        QTimer::singleShot(300, this, [&] {
            TrustedRoots::addBundledTrustedRoots(file("ca.pem"));
            reading.finish();
        });
        ClientRig rig(_tlsDesk->apiUrl(), 1.0, "Waiting");
        storeKey(rig, _tlsToken);
        ApiResponse me;
        try {
            me = await(rig.api().get("/me"));
        } catch (const RequestError &error) {
            QFAIL(error.what());
        }
        QCOMPARE(me.status, 200);
        QVERIFY(reading.future().isFinished());
    }
};

QTEST_MAIN(TrustGateTest)
#include "tst_trustgate.moc"
