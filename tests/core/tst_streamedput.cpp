// The two pure halves of the streamed upload: the request head made from the upload's address and
// announced headers, and what an upload's connection came to read as the clients take it.
#include "core/PutAnswer.h"
#include "core/PutHead.h"

#include <QNetworkProxy>
#include <QTest>
#include <QUrl>

using Headers = QList<std::pair<QByteArray, QByteArray>>;

// No connection is opened here: PutHead::build() gets an address, a size, headers and a proxy, and
// readPutAnswer() gets a PumpOutcome filled in by hand. The values of a row must follow the order
// of the addColumn() calls.
class StreamedPutTest : public QObject
{
    Q_OBJECT

private slots:
    void head_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<Headers>("headers");
        QTest::addColumn<QNetworkProxy>("proxy");
        QTest::addColumn<QByteArray>("expected");
        QTest::addColumn<bool>("forwarded");

        const QNetworkProxy none(QNetworkProxy::NoProxy);
        // Ends every expected head in this table. The 5 is the body size that head() passes in.
        const QByteArray end = "Content-Length: 5\r\nConnection: close\r\n\r\n";
        // The query must reach the server as it was given: with %2B decoded to a plus it would no
        // longer match a signature made over the address.
        QTest::newRow("direct, signed query kept")
            << "http://127.0.0.1:8765/storage/a.bin?sig=x%2By" << Headers{} << none
            << "PUT /storage/a.bin?sig=x%2By HTTP/1.1\r\nHost: 127.0.0.1:8765\r\n" + end << false;
        // An empty path is sent as "/", and the scheme's default port isn't added to Host.
        QTest::newRow("no path, no port, user and fragment left out")
            << "https://kassa:pw@files.example.org#part" << Headers{} << none
            << "PUT / HTTP/1.1\r\nHost: files.example.org\r\n" + end << false;
        // The brackets stay in Host, or the port's colon couldn't be told from those of the
        // address.
        QTest::newRow("IPv6 host") << "http://[::1]:9000/u" << Headers{} << none
                                   << "PUT /u HTTP/1.1\r\nHost: [::1]:9000\r\n" + end << false;
        // Names are compared without regard to case, so "content-length" and "HOST" go too. Of
        // seven headers two remain; the announced length of 1 would contradict the real 5.
        QTest::newRow("announced headers in their order, framing left out")
            << "http://s.example/u"
            << Headers{{"Content-Type", "image/webp"},   {"content-length", "1"},
                       {"HOST", "evil.example"},         {"Connection", "keep-alive"},
                       {"Transfer-Encoding", "chunked"}, {"Expect", "100-continue"},
                       {"x-amz-acl", "private"}}
            << none
            << "PUT /u HTTP/1.1\r\nHost: s.example\r\nContent-Type: image/webp\r\n"
               "x-amz-acl: private\r\n" +
                   end
            << false;

        QNetworkProxy http(QNetworkProxy::HttpProxy, "proxy.lan", 3128, "кассир", "p:w");
        // The proxy needs the absolute address to know where to send the request, but the fragment
        // is still dropped. In Basic credentials the first colon ends the user name, so the
        // password may hold another.
        QTest::newRow("plain through an HTTP proxy: absolute address and credentials")
            << "http://s.example:8080/u?x=1#f" << Headers{} << http
            << "PUT http://s.example:8080/u?x=1 HTTP/1.1\r\nHost: s.example:8080\r\n"
               "Proxy-Authorization: Basic " +
                   QByteArray("кассир:p:w").toBase64() + "\r\n" + end
            << true;
        QTest::newRow("plain through an HTTP proxy without credentials")
            << "http://s.example/u" << Headers{}
            << QNetworkProxy(QNetworkProxy::HttpProxy, "proxy.lan", 3128)
            << "PUT http://s.example/u HTTP/1.1\r\nHost: s.example\r\n" + end << true;
        // Same proxy and credentials, but the head travels inside the tunnel to the server itself.
        // It therefore has the direct form, and the proxy's password must not appear in it.
        QTest::newRow("https through an HTTP proxy: a tunnel")
            << "https://s.example/u" << Headers{} << http
            << "PUT /u HTTP/1.1\r\nHost: s.example\r\n" + end << false;
        QTest::newRow("SOCKS5: a tunnel")
            << "http://s.example/u" << Headers{}
            << QNetworkProxy(QNetworkProxy::Socks5Proxy, "socks.lan", 1080, "u", "p")
            << "PUT /u HTTP/1.1\r\nHost: s.example\r\n" + end << false;
    }
    void head()
    {
        QFETCH(QString, url);
        QFETCH(Headers, headers);
        QFETCH(QNetworkProxy, proxy);
        QFETCH(QByteArray, expected);
        QFETCH(bool, forwarded);
        const PutHead head = PutHead::build(QUrl(url), 5, headers, proxy);
        QCOMPARE(head.refusal, QString());
        QCOMPARE(head.bytes, expected);
        QCOMPARE(head.forwarded, forwarded);
    }

    // Whatever the server announced, nothing in it may end a line of the head.
    void headRefusesHeadersThatWouldAddALine_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("value");
        QTest::newRow("line break in a value") << QByteArray("X-A") << QByteArray("1\r\nX-B: 2");
        QTest::newRow("bare line feed") << QByteArray("X-A") << QByteArray("1\nX-B: 2");
        // \000 uses up the three octal digits, so the 2 is a character of its own. The length of 3
        // keeps the bytes from the NUL onwards.
        QTest::newRow("NUL in a value") << QByteArray("X-A") << QByteArray("1\0002", 3);
        QTest::newRow("colon in a name") << QByteArray("X-A: 1\r\nX-B") << QByteArray("2");
        QTest::newRow("space in a name") << QByteArray("X A") << QByteArray("1");
        QTest::newRow("empty name") << QByteArray() << QByteArray("1");
    }
    void headRefusesHeadersThatWouldAddALine()
    {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, value);
        // The acceptable first header shows that one bad header refuses the whole head, and bytes
        // stays empty. Framing headers, by contrast, are left out without a refusal.
        const PutHead head = PutHead::build(QUrl("http://s.example/u"), 5,
                                            Headers{{"Content-Type", "a/b"}, {name, value}},
                                            QNetworkProxy(QNetworkProxy::NoProxy));
        QVERIFY(head.bytes.isEmpty());
        QVERIFY2(head.refusal.startsWith("недопустимый заголовок запроса: "),
                 qPrintable(head.refusal));
    }

    void answer_data()
    {
        QTest::addColumn<QByteArray>("received");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<int>("verdict");     // -1: none
        QTest::addColumn<int>("socketError"); // -1: none
        QTest::addColumn<QStringList>("certificateErrors");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("kind"); // -1: no failure
        QTest::addColumn<QString>("message");

        const int none = -1;
        // The success check in answer() expects the body "ok" from here.
        const QByteArray created = "HTTP/1.1 201 Created\r\nContent-Length: 2\r\n\r\nok";
        QTest::newRow("2xx") << created << true << none << none << QStringList() << 201 << none
                             << "";
        // A server may refuse early and close while the body is still being sent. The complete
        // answer then counts more than the socket error, so the caller sees the 413.
        QTest::newRow("refusal before the whole body, connection reset")
            << QByteArray("HTTP/1.1 413 Too Large\r\nContent-Length: 0\r\n\r\n") << false << none
            << int(QAbstractSocket::RemoteHostClosedError) << QStringList() << 413
            << int(TransportFailureKind::badResponse) << "хранилище ответило 413";
        // Only two of the announced 100 bytes arrived, but the status is enough to report the
        // refusal.
        QTest::newRow("cut-off body keeps its status")
            << QByteArray("HTTP/1.1 503 Busy\r\nContent-Length: 100\r\n\r\nab") << true << none
            << none << QStringList() << 503 << int(TransportFailureKind::badResponse)
            << "хранилище ответило 503";
        // A verdict reached on this side hides even a complete 201: the status is 0, and the
        // verdict's own kind and text are reported.
        QTest::newRow("given up here wins over an answer")
            << created << true << int(TransportFailureKind::sendTimeout) << none << QStringList()
            << 0 << int(TransportFailureKind::sendTimeout) << "остановлено";
        QTest::newRow("not HTTP") << QByteArray("SSH-2.0-OpenSSH\r\n\r\n") << true << none << none
                                  << QStringList() << 0 << int(TransportFailureKind::unknown)
                                  << "ответ хранилища отвергнут: ";
        // The certificate errors are joined with "; " and take the place of the socket's text,
        // which answer() sets as well.
        QTest::newRow("certificate refused")
            << QByteArray() << false << none << int(QAbstractSocket::SslHandshakeFailedError)
            << QStringList{"a", "b"} << 0 << int(TransportFailureKind::badCertificate) << "a; b";
        QTest::newRow("refused by the peer")
            << QByteArray() << false << none << int(QAbstractSocket::ConnectionRefusedError)
            << QStringList() << 0 << int(TransportFailureKind::connectionError) << "сокет";
        // There are neither bytes nor a socket error, yet a plain close must still count as a
        // failure.
        QTest::newRow("closed without an answer")
            << QByteArray() << true << none << none << QStringList() << 0
            << int(TransportFailureKind::connectionError) << "соединение закрыто без ответа";
    }
    void answer()
    {
        QFETCH(QByteArray, received);
        QFETCH(bool, closed);
        QFETCH(int, verdict);
        QFETCH(int, socketError);
        QFETCH(QStringList, certificateErrors);
        QFETCH(int, status);
        QFETCH(int, kind);
        QFETCH(QString, message);
        PumpOutcome outcome;
        outcome.received = received;
        outcome.closed = closed;
        // A row with -1 leaves the field at its default, meaning that nothing of the kind
        // happened. The texts set here are the ones the message column expects when the verdict or
        // the socket error decides.
        if (verdict >= 0) {
            outcome.verdict = TransportFailureKind(verdict);
            outcome.verdictText = QStringLiteral("остановлено");
        }
        if (socketError >= 0) {
            outcome.socketError = QAbstractSocket::SocketError(socketError);
            outcome.socketErrorText = QStringLiteral("сокет");
        }
        outcome.certificateErrors = certificateErrors;
        const HttpResult result = readPutAnswer(outcome, QStringLiteral("PUT http://s/u"));
        QCOMPARE(result.status, status);
        if (kind < 0) {
            QVERIFY(!result.failure);
            QCOMPARE(result.bytes, QByteArray("ok"));
            return;
        }
        QVERIFY(result.failure);
        QCOMPARE(toString(result.failure->kind), toString(TransportFailureKind(kind)));
        // Only the start is compared, because the row with a rejected answer gives just the fixed
        // part of its message.
        QVERIFY2(result.failure->message.startsWith(message), qPrintable(result.failure->message));
        // A failure carries the response only if a status was read: the 413 row has one, the
        // certificate row has none.
        QCOMPARE(result.failure->response.has_value(), status != 0);
    }
};

QTEST_GUILESS_MAIN(StreamedPutTest)
#include "tst_streamedput.moc"
