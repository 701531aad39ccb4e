/*
 * Runs the API client, the storage client and the realtime socket against servers on the loopback
 * address and checks where their traffic goes and how bad answers end. The tests for failures get
 * the raised error through failureOf() and compare its status and kind, in several cases along
 * with the log lines that LogWatch caught. The proxy tests use host names that PlainProxy maps to
 * local ports, so a request that arrives has gone through the proxy. Proxy settings belong to the
 * whole process, so cleanup() resets them between tests.
 */
#include "Await.h"
#include "DeskFixture.h"
#include "LocalServer.h"
#include "LogWatch.h"
#include "LoopbackPeers.h"
#include "core/ApiClient.h"
#include "core/NetworkProxy.h"
#include "core/StorageClient.h"
#include "core/realtime/RealtimeSocket.h"

#include <QElapsedTimer>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QTemporaryFile>
#include <QTest>

using Json = nlohmann::ordered_json;

namespace {

const QByteArray secretKey = "k-9f3a-secret";

/// The error a failing call raised.
template <typename T> RequestError failureOf(QCoro::Task<T> task)
{
    // Waits for the task and hands back the RequestError it threw. Success ends in the throw
    // below, so a request that went through can't be mistaken for a failed one, and an exception
    // of another type isn't caught here.
    try {
        await(std::move(task));
    } catch (const RequestError &error) {
        return error;
    }
    throw std::runtime_error("the request did not fail");
}

std::unique_ptr<ApiClient> apiClientFor(const QUrl &base)
{
    ApiClient::Hooks hooks;
    // This lambda is a coroutine. It captures nothing and reads a global, so its body doesn't
    // depend on the lambda object still being there when it runs.
    hooks.readKey = []() -> QCoro::Task<std::optional<QString>> {
        co_return QString::fromLatin1(secretKey);
    };
    return std::make_unique<ApiClient>(ApiClient::Options{base, QStringLiteral("1.0.0+1"), 0.1},
                                       std::move(hooks));
}

// Writes blocks of 1 MiB and cuts the last one to what is left: 3 MiB + 17 bytes takes three full
// blocks and one of 17. The file is deleted along with the returned object, so the caller has to
// hold it until the upload has ended.
std::unique_ptr<QTemporaryFile> fileOf(qint64 size)
{
    auto file = std::make_unique<QTemporaryFile>();
    file->open();
    const QByteArray block(1024 * 1024, 'x');
    for (qint64 left = size; left > 0; left -= block.size())
        file->write(block.left(std::min<qint64>(left, block.size())));
    // Callers hand over only the file name, so buffered bytes must reach the file before it is
    // opened again.
    file->flush();
    return file;
}

quint16 portOf(const DeskFixture &desk)
{
    return quint16(QUrl(desk.baseUrl()).port());
}

} // namespace

class NetworkSafetyTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { AppLog::init(); }

    // Runs after a failed test too. A leftover setting would send the next test's requests to a
    // proxy that is gone.
    void cleanup()
    {
        QNetworkProxyFactory::setUseSystemConfiguration(false);
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
        qunsetenv("http_proxy");
    }

    // The key, the pairing secret and a message body go to the configured server only: a
    // redirect is an answer whose status fails the request, and the place it points to hears
    // nothing.
    void apiRequestsNeverFollowRedirects_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::newRow("GET, found") << "GET"
                                    << "/me" << 302;
        QTest::newRow("pairing poll, moved") << "GET"
                                             << "/pairing/abc" << 301;
        QTest::newRow("POST, see other") << "POST"
                                         << "/messages" << 303;
        // 307 and 308 ask for the same method and body at the new address, so following one would
        // carry the message there. After a 303 a client would go on with a GET.
        QTest::newRow("POST, temporary keeps the body") << "POST"
                                                        << "/messages" << 307;
        QTest::newRow("POST, permanent keeps the body") << "POST"
                                                        << "/pairing" << 308;
    }
    void apiRequestsNeverFollowRedirects()
    {
        QFETCH(QString, method);
        QFETCH(QString, path);
        QFETCH(int, status);
        DeskFixture desk;
        Recorder elsewhere;
        // Makes the desk answer this path with the redirect, its Location pointing at the
        // recorder.
        desk.admin("POST", "/admin/faults",
                   Json{{"path", path.toStdString()},
                        {"status", status},
                        {"location", (elsewhere.url() + "/steal").toStdString()}});
        auto api = apiClientFor(desk.apiUrl());
        const ApiClient::Headers headers{{"X-Pairing-Secret", "pairing-secret"}};
        LogWatch log;
        const RequestError error =
            failureOf(method == "GET" ? api->get(path, QUrlQuery(), headers)
                                      : api->post(path, Json{{"body", "текст"}}, headers));
        QCOMPARE(error.statusCode(), std::optional<int>(status));
        QCOMPARE(toString(error.kind()), toString(TransportFailureKind::badResponse));
        QCOMPARE(toString(error.appException()->kind()), toString(AppErrorKind::unknown));
        QVERIFY2(log.contains(QStringLiteral("%1 %2 ").arg(method, path)) &&
                     log.contains(QStringLiteral(" → %1").arg(status)),
                 qPrintable(log.dump()));
        // Keeps the event loop running for a while, so that a redirect followed late would still
        // reach the recorder before the zero is checked.
        QTest::qWait(200);
        QCOMPARE(elsewhere.connections, 0);
        QVERIFY(elsewhere.received.isEmpty());
    }

    // Both directions are tried: a download answered with 302 and an upload with 307, which would
    // ask for the file again at the new place. One wait at the end covers both.
    void storageRequestsNeverFollowRedirects()
    {
        DeskFixture desk;
        Recorder elsewhere;
        const std::string location = (elsewhere.url() + "/steal").toStdString();
        desk.admin("POST", "/admin/faults",
                   Json{{"path", "/storage/files/*"}, {"status", 302}, {"location", location}});
        desk.admin("POST", "/admin/faults",
                   Json{{"path", "/storage/uploads/*"}, {"status", 307}, {"location", location}});
        StorageClient storage;
        const StorageClient::Headers headers{{"X-Upload-Token", "upload-secret"}};

        RequestError error = failureOf(
            storage.get(QUrl(desk.baseUrl() + "/storage/files/f1/original?sig=s"), headers));
        QCOMPARE(error.statusCode(), std::optional<int>(302));

        const auto file = fileOf(64 * 1024);
        error = failureOf(storage.putFile(QUrl(desk.baseUrl() + "/storage/uploads/u1?sig=s"),
                                          file->fileName(), headers));
        QCOMPARE(error.statusCode(), std::optional<int>(307));
        QVERIFY(!error.appException());

        QTest::qWait(200);
        QCOMPARE(elsewhere.connections, 0);
    }

    // Hostile answers to an upload, from a real server: refused without a status (so the message
    // is tried again later), with the reason in the log, and no crash.
    void hostileStorageAnswersAreRefused_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("reason");
        QTest::newRow("chunk size that overflows")
            << QByteArray("HTTP/1.1 201 Created\r\nTransfer-Encoding: chunked\r\n\r\n"
                          "7ffffffffffffff0\r\nabc")
            << "тело ответа длиннее 1048576 байт";
        QTest::newRow("two gigabytes announced")
            << QByteArray("HTTP/1.1 201 Created\r\nContent-Length: 2147483648\r\n\r\n{}")
            << "тело ответа длиннее 1048576 байт";
        QTest::newRow("not HTTP") << QByteArray("SSH-2.0-OpenSSH_9.2\r\n") << "ответ не HTTP";
    }
    void hostileStorageAnswersAreRefused()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, reason);
        LocalServer storage([answer](const LocalServer::Request &) { return answer; });
        StorageClient client;
        const auto file = fileOf(64 * 1024);
        LogWatch log;
        const RequestError error = failureOf(client.putFile(
            QUrl(storage.url() + "/storage/a.bin?signature=s3cr3t"), file->fileName()));
        QCOMPARE(error.statusCode(), std::nullopt);
        QCOMPARE(toString(error.kind()), toString(TransportFailureKind::unknown));
        QVERIFY(!error.appException());
        QVERIFY2(error.failure().message.contains(reason), qPrintable(error.failure().message));
        // The expected line gives the address without its query, where the signature is. The last
        // check looks for the signature's value in the rest of the log as well.
        const QString line = QStringLiteral("WARN [http] PUT %1/storage/a.bin → ответ хранилища "
                                            "отвергнут: %2")
                                 .arg(storage.url(), reason);
        QVERIFY2(log.lines().contains(line), qPrintable(log.dump()));
        QVERIFY(!log.contains("s3cr3t"));
    }

    // A server that takes no more of the body, or has it all and never answers: after the stall
    // limit (60 s, here 300 ms) the upload is abandoned without a status, so it is tried again.
    void stalledUploadsAreAbandoned_data()
    {
        QTest::addColumn<bool>("reads");
        QTest::addColumn<int>("kind");
        QTest::newRow("never reads") << false << int(TransportFailureKind::sendTimeout);
        QTest::newRow("reads, never answers") << true << int(TransportFailureKind::receiveTimeout);
    }
    // There are two ways to stall. The system completes connections to the deaf listener but
    // nobody reads them, so the buffers fill and sending stops: sendTimeout. The silent server
    // takes the 256 KiB and gives no answer, so the client waits with its body already sent:
    // receiveTimeout.
    void stalledUploadsAreAbandoned()
    {
        QFETCH(bool, reads);
        QFETCH(int, kind);
        // Connections wait in the listener's queue unaccepted: nobody reads what they carry.
        QTcpServer deaf;
        deaf.listen(QHostAddress::LocalHost, 0);
        deaf.pauseAccepting();
        LocalServer silent([](const LocalServer::Request &) { return QByteArray(); });
        const QString base =
            reads ? silent.url() : QStringLiteral("http://127.0.0.1:%1").arg(deaf.serverPort());
        // Far more than the socket buffers on both sides hold.
        const auto file = fileOf(reads ? 256 * 1024 : 64 * 1024 * 1024);

        StorageClient client;
        client.setStallTimeout(std::chrono::milliseconds(300));
        LogWatch log;
        QElapsedTimer clock;
        clock.start();
        const RequestError error =
            failureOf(client.putFile(QUrl(base + "/storage/a.bin"), file->fileName()));
        QCOMPARE(toString(error.kind()), toString(TransportFailureKind(kind)));
        QCOMPARE(error.statusCode(), std::nullopt);
        QVERIFY(clock.elapsed() >= 250); // a coarse timer may fire a little early
        QVERIFY2(log.contains("→ загрузка остановлена: 300 мс хранилище не принимает данных"),
                 qPrintable(log.dump()));
    }

    void uploadThatKeepsMovingIsNotAbandoned()
    {
        // Answers with the number of body bytes received, so the comparison below shows that the
        // whole file, 8388608 bytes, arrived.
        LocalServer storage([](const LocalServer::Request &request) {
            return LocalServer::answer(201, QByteArray::number(request.body.size()));
        });
        StorageClient client;
        client.setStallTimeout(std::chrono::milliseconds(300));
        const auto file = fileOf(8 * 1024 * 1024);
        QCOMPARE(
            await(client.putFile(QUrl(storage.url() + "/storage/a.bin"), file->fileName())).bytes,
            QByteArray::number(file->size()));
        // 400 ms is longer than the limit of 300 ms, so a timer left running would fire while the
        // client still exists.
        QTest::qWait(400); // the limit's timer is gone with the upload
    }

    // The application's proxy carries the API requests and the upload's own socket alike.
    void requestsAndUploadsGoThroughTheApplicationProxy()
    {
        DeskFixture desk;
        LocalServer storage([](const LocalServer::Request &request) {
            return LocalServer::answer(201, QByteArray::number(request.body.size()));
        });
        // Names under .test don't exist in public DNS, so the proxy's table is what leads to these
        // servers, and a direct connection would fail.
        PlainProxy proxy(
            {{"api.kestrava.test", portOf(desk)}, {"storage.kestrava.test", storage.port()}});
        QNetworkProxy::setApplicationProxy(
            QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), proxy.port()));
        checkThroughProxy(proxy, storage);
    }

    void systemProxySettingsAreFollowed()
    {
        DeskFixture desk;
        LocalServer storage([](const LocalServer::Request &request) {
            return LocalServer::answer(201, QByteArray::number(request.body.size()));
        });
        PlainProxy proxy(
            {{"api.kestrava.test", portOf(desk)}, {"storage.kestrava.test", storage.port()}});
        // Here the proxy comes from the environment and not from setApplicationProxy(). The
        // variable is set before useSystemProxySettings(), so the settings can already see it.
        qputenv("http_proxy", QStringLiteral("http://127.0.0.1:%1").arg(proxy.port()).toUtf8());
        useSystemProxySettings();
        checkThroughProxy(proxy, storage);
    }

    // The realtime socket follows the same proxy, through a tunnel.
    void realtimeSocketGoesThroughTheProxy()
    {
        DeskFixture desk({QStringLiteral("--realtime-key"), QStringLiteral("test-key")});
        PlainProxy proxy({{"push.kestrava.test", portOf(desk)}});
        qputenv("http_proxy", QStringLiteral("http://127.0.0.1:%1").arg(proxy.port()).toUtf8());
        useSystemProxySettings();
        RealtimeSocket socket(
            [] {
                return QUrl(QStringLiteral("ws://push.kestrava.test/ws/app/test-key?protocol=7&"
                                           "client=kestrava-help&version=1"));
            },
            [](QString, QString) -> QCoro::Task<Json> { co_return Json::object(); });
        socket.connect();
        // connect() only starts the connection, so the test waits up to 10 s for the socket id to
        // appear.
        QTRY_VERIFY_WITH_TIMEOUT(socket.socketId().has_value(), 10000);
        // A socket needs a two-way tunnel, so it shows up as CONNECT with host and port, and a ws
        // address without a port means 80.
        QVERIFY2(
            proxy.requestLines.contains(QStringLiteral("CONNECT push.kestrava.test:80 HTTP/1.1")),
            qPrintable(proxy.requestLines.join('\n')));
        socket.dispose();
    }

    void proxyDescription()
    {
        const QUrl server(QStringLiteral("http://api.kestrava.test/api/v1"));
        QCOMPARE(describeProxyFor(server), QStringLiteral("нет"));
        // User name and password are set but must not appear in the description, which gives type,
        // host and port.
        QNetworkProxy::setApplicationProxy(
            QNetworkProxy(QNetworkProxy::Socks5Proxy, QStringLiteral("proxy.local"), 1080,
                          QStringLiteral("user"), QStringLiteral("pass")));
        QCOMPARE(describeProxyFor(server), QStringLiteral("SOCKS5 proxy.local:1080"));
        QNetworkProxy::setApplicationProxy(
            QNetworkProxy(QNetworkProxy::HttpCachingProxy, QStringLiteral("10.0.0.5"), 3128));
        QCOMPARE(describeProxyFor(server), QStringLiteral("HTTP 10.0.0.5:3128"));
        // A caching proxy cannot tunnel: https goes direct past it.
        QCOMPARE(describeProxyFor(QUrl(QStringLiteral("https://api.kestrava.test"))),
                 QStringLiteral("нет"));
    }

private:
    // The proxy must already be in force when this is called. A failed check returns from this
    // function only and not from the test, so both callers make it their last step.
    void checkThroughProxy(PlainProxy &proxy, LocalServer &storage)
    {
        const QUrl api(QStringLiteral("http://api.kestrava.test/api/v1"));
        QCOMPARE(describeProxyFor(api), QStringLiteral("HTTP 127.0.0.1:%1").arg(proxy.port()));

        auto client = apiClientFor(api);
        const ApiResponse ping = await(client->get("/ping"));
        QCOMPARE(ping.status, 200);
        // A plain HTTP proxy gets the full address in the request line, while a server asked
        // directly would get just the path.
        QVERIFY2(proxy.requestLines.contains(
                     QStringLiteral("GET http://api.kestrava.test/api/v1/ping HTTP/1.1")),
                 qPrintable(proxy.requestLines.join('\n')));

        // That is 3145745 bytes: the odd 17 at the end would be missing from the count if only
        // whole blocks were sent.
        const auto file = fileOf(3 * 1024 * 1024 + 17);
        StorageClient uploads;
        const ApiResponse put = await(uploads.putFile(
            QUrl(QStringLiteral("http://storage.kestrava.test/storage/a.bin?sig=1")),
            file->fileName()));
        QCOMPARE(put.status, 201);
        QCOMPARE(put.bytes, QByteArray::number(file->size()));
        QVERIFY2(proxy.requestLines.contains(QStringLiteral(
                     "PUT http://storage.kestrava.test/storage/a.bin?sig=1 HTTP/1.1")),
                 qPrintable(proxy.requestLines.join('\n')));
        // The server itself sees only path and query, while the Host header keeps the name that
        // was asked for. value(0) gives an empty request when none came, so the check fails and
        // doesn't crash.
        QCOMPARE(storage.requests().value(0).target, QByteArray("/storage/a.bin?sig=1"));
        QCOMPARE(storage.requests().value(0).headers.value("host"),
                 QByteArray("storage.kestrava.test"));
    }
};

QTEST_MAIN(NetworkSafetyTest)
#include "tst_networksafety.moc"
