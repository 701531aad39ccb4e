/*
 * Runs the API client and the bare storage client against servers on the loopback and checks three
 * things: what the caller gets back, what reached the server and what was logged. DeskFixture
 * stands for the application's server; its admin calls set up terminals and faults beforehand and
 * list the received requests afterwards. LocalServer and the socket classes below produce the
 * answers and breakdowns a regular server would not give on demand. Failing calls go through
 * failureOf, which turns the expected exception into a value whose kind, status and converted
 * AppException can be compared.
 */
#include "DeskFixture.h"
#include "core/AppConfig.h"
#include "core/HttpExchange.h"
#include "core/StorageClient.h"
#include "support/Await.h"
#include "support/ClientRig.h"
#include "support/LocalServer.h"
#include "support/LogWatch.h"

#include <QNetworkAccessManager>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QTest>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using Json = nlohmann::ordered_json;

namespace {

// Anything but a string, including the null that operator[] inserts for a missing key, becomes an
// empty string, so an absent field fails the comparison instead of throwing.
QString text(const Json &value)
{
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

/// The request a failing call raised.
RequestError failureOf(QCoro::Task<ApiResponse> task)
{
    // Only a RequestError is turned into a result; an exception of another type passes through and
    // fails the test.
    try {
        await(std::move(task));
    } catch (const RequestError &error) {
        return error;
    }
    // Reached when the call succeeded, so an unexpected success cannot pass for a failure.
    throw std::runtime_error("the request did not fail");
}

/// A loopback listener whose accept queue is full: a new connection is never established, so
/// the client waits in connect until its own time-out.
class FullListener
{
public:
    FullListener()
    {
        _fd = ::socket(AF_INET, SOCK_STREAM, 0);
        // Zeroed, so the port is 0 and the kernel picks a free one when the socket is bound.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(_fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
        ::listen(_fd, 0);
        // Writes the chosen port back into address, which the fillers below then use as their
        // destination.
        socklen_t size = sizeof address;
        ::getsockname(_fd, reinterpret_cast<sockaddr *>(&address), &size);
        _port = ntohs(address.sin_port);
        // Nothing ever accepts, so these connections stay in the queue, which a backlog of 0 keeps
        // as short as the system allows. Four are more than it needs, and the surplus ones stay
        // half-open.
        for (int &filler : _fillers) {
            // Non-blocking, because a connect that finds the queue full would otherwise hang the
            // constructor.
            filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            ::connect(filler, reinterpret_cast<sockaddr *>(&address), sizeof address);
        }
        // Gives the handshakes time to finish, so the queue is full before the client under test
        // arrives.
        QTest::qWait(100);
    }
    ~FullListener()
    {
        // The fillers are held open until here, since they are what keeps the queue occupied for
        // the object's lifetime.
        for (int filler : _fillers)
            ::close(filler);
        ::close(_fd);
    }
    quint16 port() const { return _port; }

private:
    int _fd = -1;
    int _fillers[4] = {-1, -1, -1, -1};
    quint16 _port = 0;
};

// A regular expression, not literal text: the duration differs from run to run, so it is matched
// as digits.
const QString label = QStringLiteral("GET /ping \\d+ мс");

/// A loopback server that acts as soon as a request head has arrived, before the body: answers
/// `answer` at once (and then keeps reading, as servers do so the answer is not lost), or, with
/// an empty answer, drops the connection.
class EarlyServer
{
public:
    explicit EarlyServer(QByteArray answer)
        : _answer(std::move(answer))
    {
        _server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&_server, &QTcpServer::newConnection, [this] {
            QTcpSocket *socket = _server.nextPendingConnection();
            // Shared with the handler below, so each connection has its own buffer that lives as
            // long as its handler.
            auto head = std::make_shared<QByteArray>();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, head] {
                // Read before the check, so that body bytes arriving after the answer are still
                // taken off the socket.
                const QByteArray bytes = socket->readAll();
                if (head->contains("\r\n\r\n"))
                    return; // the rest of the body, read and dropped
                // The blank line that ends the head may be split between two reads, so the search
                // runs over the collected bytes, not over the latest piece.
                head->append(bytes);
                if (!head->contains("\r\n\r\n"))
                    return;
                if (_answer.isEmpty())
                    socket->abort();
                else
                    socket->write(_answer);
            });
        });
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(_server.serverPort()); }

private:
    QByteArray _answer;
    // Declared after _answer and therefore destroyed first: the handlers that read _answer are
    // gone before it is.
    QTcpServer _server;
};

} // namespace

class ApiClientTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { AppLog::init(); }

    // No terminal is written to the configuration here, so the client has no key to send.
    void defaultHeadersWithoutKey()
    {
        DeskFixture desk;
        ClientRig rig(desk.apiUrl());
        LogWatch log;
        const ApiResponse response = await(rig.api().get("/ping"));
        QCOMPARE(response.status, 200);
        QVERIFY(response.body["data"].is_object());
        // The pattern is anchored at both ends and must match once, so neither extra text in the
        // line nor a second line for the same request is accepted.
        QVERIFY2(log.lines()
                         .filter(QRegularExpression("^INFO \\[http\\] " + label + " → 200$"))
                         .size() == 1,
                 qPrintable(log.dump()));
        Json sent = desk.admin("GET", "/admin/requests?path=/api/v1/ping");
        // One entry: a successful request is sent once.
        QCOMPARE(sent.size(), 1u);
        Json &headers = sent[0]["headers"];
        QCOMPARE(text(headers["accept"]), "application/json");
        QCOMPARE(text(headers["x-client-version"]), AppConfig::versionWithBuild());
        // Tests for the header itself, so even an empty one would fail.
        QVERIFY(!headers.contains("authorization"));
    }

    void keyIsSentButNeverLogged()
    {
        DeskFixture desk;
        Json made = desk.admin("POST", "/admin/terminals", Json{{"name", "Касса 1"}});
        const QString token = text(made["token"]);
        ClientRig rig(desk.apiUrl());
        // Stored after the rig is built but before the request, which must pick the key up from
        // the configuration.
        await(rig.config().writeTerminal(TerminalFile{"K-1", {}, {}, token}));
        LogWatch log;
        const ApiResponse me = await(rig.api().get("/me"));
        // The server recognises the terminal by its key, so the name proves that the right key was
        // sent.
        QCOMPARE(text(me.body["data"]["terminal"]["name"]), "Касса 1");
        QVERIFY(log.lines()
                    .filter(QRegularExpression("^INFO \\[http\\] GET /me \\d+ мс → 200$"))
                    .size() == 1);
        Json sent = desk.admin("GET", "/admin/requests?path=/api/v1/me");
        // The list of requests masks the key, so this shows the scheme of the header and not its
        // value.
        QCOMPARE(text(sent[0]["headers"]["authorization"]), "Bearer ***");
        QVERIFY(!log.contains(token));
    }

    void errorAnswersAreConvertedAndLogged_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        // The enum travels through the table as an int and is cast back for the comparison, so it
        // needs no registration as a meta-type.
        QTest::addColumn<int>("kind");
        QTest::newRow("server") << 503 << "maintenance" << int(AppErrorKind::server);
        QTest::newRow("validation") << 422 << "validation_failed" << int(AppErrorKind::validation);
        QTest::newRow("forbidden") << 403 << "forbidden" << int(AppErrorKind::auth);
        // A 404 has no kind of its own and falls to unknown, while its code and message are still
        // passed on.
        QTest::newRow("not found") << 404 << "not_found" << int(AppErrorKind::unknown);
    }
    void errorAnswersAreConvertedAndLogged()
    {
        QFETCH(int, status);
        QFETCH(QString, code);
        QFETCH(int, kind);
        DeskFixture desk;
        // Makes the server answer the next /ping with this status, code and message instead of its
        // usual reply.
        desk.admin("POST", "/admin/faults",
                   Json{{"path", "/ping"},
                        {"status", status},
                        {"code", code.toStdString()},
                        {"message", "Текст для кассира"}});
        ClientRig rig(desk.apiUrl());
        LogWatch log;
        const RequestError error = failureOf(rig.api().get("/ping"));
        // Kinds are compared as text, so a mismatch prints the names.
        QCOMPARE(toString(error.kind()), toString(TransportFailureKind::badResponse));
        QCOMPARE(error.statusCode(), std::optional<int>(status));
        QVERIFY(error.responseBody()->is_object());
        // Must hold before the lines below dereference it; QVERIFY leaves the test when it does
        // not.
        QVERIFY(error.appException());
        QCOMPARE(toString(error.appException()->kind()), toString(AppErrorKind(kind)));
        QCOMPARE(error.appException()->code(), std::optional<QString>(code));
        QCOMPARE(error.appException()->message(), "Текст для кассира");
        QVERIFY(error.appException()->requestId().has_value());
        QCOMPARE(error.request().path, "/ping");
        // Assembled from the row: for the first one the line must end in "→ 503 maintenance:" and
        // the message. WARN, unlike the INFO of a successful call.
        const QRegularExpression line(
            QStringLiteral("^WARN \\[http\\] %1 → %2 %3: Текст для кассира$")
                .arg(label)
                .arg(status)
                .arg(code));
        QVERIFY2(!log.lines().filter(line).isEmpty(), qPrintable(log.dump()));
    }

    void connectionFailuresAreToldApart()
    {
        // Nothing listens: refused at once.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        // Has to be read before close(), after which serverPort() returns 0.
        const quint16 closedPort = probe.serverPort();
        probe.close();
        {
            ClientRig rig(QUrl(QStringLiteral("http://127.0.0.1:%1/api/v1").arg(closedPort)));
            LogWatch log;
            const RequestError error = failureOf(rig.api().get("/ping"));
            QCOMPARE(toString(error.kind()), toString(TransportFailureKind::connectionError));
            // No answer arrived, so there is no status, which sets this apart from a badResponse.
            QCOMPARE(error.statusCode(), std::nullopt);
            // The cashier gets the same network message for a refusal and for both time-outs; the
            // finer cause remains in the transport kind and in the log.
            QCOMPARE(toString(error.appException()->kind()), toString(AppErrorKind::network));
            QCOMPARE(error.appException()->message(), "Нет соединения с сервером");
            QVERIFY2(
                !log.lines()
                     .filter(QRegularExpression("^WARN \\[http\\] " + label +
                                                " → connectionError: Нет соединения с сервером$"))
                     .isEmpty(),
                qPrintable(log.dump()));
        }
        // The connection is never established: the connect time-out (10 s, here 100 ms).
        {
            // Declared before the rig, so the listener outlives the client that is connected to
            // it.
            FullListener full;
            ClientRig rig(QUrl(QStringLiteral("http://127.0.0.1:%1/api/v1").arg(full.port())));
            LogWatch log;
            const RequestError error = failureOf(rig.api().get("/ping"));
            QCOMPARE(toString(error.kind()), toString(TransportFailureKind::connectionTimeout));
            QVERIFY2(log.contains("→ connectionTimeout: Нет соединения с сервером"),
                     qPrintable(log.dump()));
        }
        // Connected and the request written, but no answer: the receive time-out (30 s, here
        // 300 ms).
        {
            // An empty result makes the server take the request and send nothing back.
            LocalServer silent([](const LocalServer::Request &) { return QByteArray(); });
            ClientRig rig(QUrl(silent.url() + "/api/v1"));
            LogWatch log;
            QElapsedTimer clock;
            clock.start();
            const RequestError error = failureOf(rig.api().get("/ping"));
            QCOMPARE(toString(error.kind()), toString(TransportFailureKind::receiveTimeout));
            // Below the nominal 300 ms on purpose: Qt's coarse timers may fire up to 5 % early, at
            // 285 ms.
            QVERIFY(clock.elapsed() >= 250);
            // Proves that the request was delivered, so the time ran out while receiving and not
            // while connecting, and that it was not repeated.
            QCOMPARE(silent.requests().size(), 1);
            QVERIFY2(log.contains("→ receiveTimeout: Нет соединения с сервером"),
                     qPrintable(log.dump()));
        }
    }

    void answersOfTheWrongShapeFailTheRequest()
    {
        LocalServer server([](const LocalServer::Request &) {
            return LocalServer::answer(200, "<html>proxy login</html>", "text/html");
        });
        ClientRig rig(QUrl(server.url() + "/api/v1"));
        LogWatch log;
        const RequestError error = failureOf(rig.api().get("/ping"));
        // The call fails although the status is 200: a body that is not the expected JSON is an
        // error in itself, and the real status is kept.
        QCOMPARE(error.statusCode(), std::optional<int>(200));
        QCOMPARE(error.appException()->message(), "Не удалось выполнить запрос");
        QVERIFY(log.contains("GET /ping"));
    }

    void exchangeEndsWhenItsManagerCloses()
    {
        // The client closing with a request in flight deletes the reply unfinished. The waiting
        // coroutine must still end, with an error, or it and every caller waiting on it stay
        // suspended for ever with all they hold.
        LocalServer silent([](const LocalServer::Request &) { return QByteArray(); });
        // Held by pointer so that the test can destroy the manager at a chosen moment.
        auto network = std::make_unique<QNetworkAccessManager>();
        HttpExchange exchange;
        exchange.request = QNetworkRequest(QUrl(silent.url() + "/ping"));
        bool ended = false;
        QString error;
        // The coroutine reaches its captures through the closure object, so the lambda needs a
        // name that outlives the run; called as a temporary, it would leave the captures dangling
        // after the first suspension.
        auto run = [&]() -> QCoro::Task<> {
            try {
                co_await performExchange(*network, std::move(exchange));
            } catch (const std::exception &e) {
                error = QString::fromUtf8(e.what());
            }
            // Set on both paths, after an error as well as after an answer, so it means that the
            // coroutine ran to its end.
            ended = true;
        };
        auto running = run();
        // Waits until the server has the request, so that the manager is destroyed with a reply
        // really in flight.
        QTRY_COMPARE(silent.requests().size(), 1);
        QVERIFY(!ended);
        network.reset();
        // No event loop runs between the reset and this check, so the coroutine has to be resumed
        // during the destruction itself.
        QVERIFY(ended);
        QCOMPARE(error, QStringLiteral("сетевой клиент закрыт, запрос прерван"));
    }

    void storageClientTellsRefusalsFromBrokenConnections()
    {
        // Large enough that the body is still on its way when the server acts.
        QTemporaryFile file;
        QVERIFY(file.open());
        const QByteArray chunk(1024 * 1024, 'x');
        // 32 chunks of 1 MiB, more than the socket buffers normally take in at once.
        for (int i = 0; i < 32; ++i)
            file.write(chunk);
        // The client opens the file by name, so buffered bytes must be on disk first.
        file.flush();
        StorageClient client;
        const auto put = [&](const QString &url, StorageClient::Headers headers = {}) {
            return failureOf(
                client.putFile(QUrl(url + "/storage/a.bin"), file.fileName(), std::move(headers)));
        };

        // Refused after the head: the server's status, not a broken connection (a 4xx fails the
        // message instead of retrying it for ever).
        EarlyServer refusing("HTTP/1.1 403 Forbidden\r\nContent-Length: 2\r\n\r\n{}");
        // The server answers while the client is still writing, so the client has to read the
        // answer before it has finished sending.
        RequestError error = put(refusing.url());
        QCOMPARE(error.statusCode(), std::optional<int>(403));
        QCOMPARE(toString(error.kind()), toString(TransportFailureKind::badResponse));
        // The storage client leaves the error unconverted; an AppException comes from the API
        // client.
        QVERIFY(!error.appException());

        // Dropped half-way without an answer: a connection failure, retried later.
        EarlyServer dropping{QByteArray()};
        error = put(dropping.url());
        QCOMPARE(toString(error.kind()), toString(TransportFailureKind::connectionError));
        QCOMPARE(error.statusCode(), std::nullopt);

        // An announced header that would add a line of its own never reaches the wire.
        LocalServer storage(
            [](const LocalServer::Request &) { return LocalServer::answer(201, "{}"); });
        // Sent as it stands, the value would end its line and start a second header, X-Injected.
        // The client fails the call instead, with the kind unknown.
        error = put(storage.url(), {{"Content-Type", "a/b\r\nX-Injected: 1"}});
        QCOMPARE(toString(error.kind()), toString(TransportFailureKind::unknown));
        QVERIFY(storage.requests().isEmpty());

        // A chunked answer after an interim one is read whole (a small file: this test server
        // collects the body in memory).
        QTemporaryFile small;
        QVERIFY(small.open());
        small.write(chunk.left(64 * 1024));
        small.flush();
        LocalServer chunked([](const LocalServer::Request &) {
            // The chunks of 3 and 2 bytes, "upl" and "_1", join to "upl_1"; the zero chunk ends
            // the body. The interim 100 must be skipped, so the status reported is 201.
            return QByteArray("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 201 Created\r\n"
                              "Transfer-Encoding: chunked\r\n\r\n3\r\nupl\r\n2\r\n_1\r\n0\r\n\r\n");
        });
        const ApiResponse done =
            await(client.putFile(QUrl(chunked.url() + "/storage/b.bin?x=1"), small.fileName(),
                                 {{"Content-Type", "application/octet-stream"}}));
        QCOMPARE(done.status, 201);
        QCOMPARE(done.bytes, QByteArray("upl_1"));
        // The query has to survive unchanged, as it is part of the address that was given.
        QCOMPARE(chunked.requests().value(0).target, QByteArray("/storage/b.bin?x=1"));
        QCOMPARE(chunked.requests().value(0).body.size(), small.size());
    }

    void storageClientStreamsUploadsWithProgressAndCancel()
    {
        QTemporaryFile file;
        QVERIFY(file.open());
        const QByteArray chunk(64 * 1024, 'x');
        for (int i = 0; i < 32; ++i)
            file.write(chunk);
        file.flush();
        const qint64 size = file.size();

        // Answers with the number of body bytes it received, so the response itself shows whether
        // the upload was complete.
        LocalServer storage([](const LocalServer::Request &request) {
            return LocalServer::answer(200, QByteArray::number(request.body.size()), "text/plain");
        });
        StorageClient client;
        LogWatch log;
        qint64 lastSent = 0;
        qint64 lastTotal = 0;
        const ApiResponse done = await(client.putFile(
            QUrl(storage.url() + "/storage/a.bin?signature=s3cr3t"), file.fileName(),
            {{"Content-Type", "application/octet-stream"}}, [&](qint64 sent, qint64 total) {
                // Overwritten by every report, so after the call they hold the last one, which
                // must stand at the full size: 32 × 64 KiB = 2097152 bytes.
                lastSent = sent;
                lastTotal = total;
            }));
        QCOMPARE(done.status, 200);
        QCOMPARE(done.bytes, QByteArray::number(size));
        QCOMPARE(storage.requests().value(0).method, "PUT");
        QCOMPARE(storage.requests().value(0).headers.value("content-length"),
                 QByteArray::number(size));
        QCOMPARE(lastSent, size);
        QCOMPARE(lastTotal, size);
        QVERIFY2(log.lines().isEmpty(), qPrintable(log.dump())); // the bare client logs nothing

        // Cancelled half-way (the server never answers): a RequestError without AppException.
        LocalServer silent([](const LocalServer::Request &) { return QByteArray(); });
        CancelToken cancel;
        try {
            await(client.putFile(
                QUrl(silent.url() + "/storage/b.bin"), file.fileName(), {},
                [&](qint64 sent, qint64) {
                    // Reports of zero bytes are ignored, so the cancel comes from inside a
                    // progress callback when the upload is under way.
                    if (sent > 0)
                        cancel.cancel();
                },
                &cancel));
            // Reached only if the await returned normally.
            QFAIL("the cancelled upload succeeded");
        } catch (const RequestError &error) {
            QCOMPARE(toString(error.kind()), toString(TransportFailureKind::cancel));
            QVERIFY(!error.appException());
            // The bare client has no base address, so the path in the error is the whole URL,
            // unlike the "/ping" of the API client.
            QCOMPARE(error.request().path, silent.url() + "/storage/b.bin");
        }

        // A missing file fails before anything is sent.
        QVERIFY_THROWS_EXCEPTION(
            std::runtime_error,
            await(client.putFile(QUrl(storage.url() + "/storage/c.bin"), "/nonexistent/file.bin")));
    }
};

QTEST_MAIN(ApiClientTest)
#include "tst_apiclient.moc"
