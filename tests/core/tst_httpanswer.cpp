#include "core/HttpAnswer.h"

#include <QTest>

Q_DECLARE_METATYPE(HttpAnswer::State)

/// Reading an HTTP/1.1 answer from the bytes that arrived so far: when it is whole, and what its
/// status and body are, for each way a server may frame it.
class HttpAnswerTest : public QObject
{
    Q_OBJECT

private slots:
    void framing_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<HttpAnswer::State>("state");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        using S = HttpAnswer::State;

        const QByteArray sized = "HTTP/1.1 201 Created\r\nContent-Length: 5\r\n\r\n";
        QTest::newRow("sized, whole")
            << sized + "hello" << false << S::complete << 201 << QByteArray("hello");
        QTest::newRow("sized, short")
            << sized + "hel" << false << S::incomplete << 201 << QByteArray("hel");
        QTest::newRow("sized, cut off by the close")
            << sized + "hel" << true << S::incomplete << 201 << QByteArray("hel");
        QTest::newRow("head still arriving") << QByteArray("HTTP/1.1 201 Created\r\nContent-Le")
                                             << false << S::incomplete << 0 << QByteArray();

        const QByteArray chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
        QTest::newRow("chunked, whole")
            << chunked + "4;ext=1\r\nabcd\r\nA\r\n0123456789\r\n0\r\nX-Trailer: 1\r\n\r\n"
            << false << S::complete << 200 << QByteArray("abcd0123456789");
        QTest::newRow("chunked, last chunk missing")
            << chunked + "4\r\nabcd\r\n"
            << true << S::incomplete << 200 << QByteArray();
        QTest::newRow("chunked, bad size") << chunked + "zz\r\nabcd\r\n"
                                           << false << S::malformed << 200 << QByteArray();

        QTest::newRow("interim answer first")
            << QByteArray("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 413 Too Large\r\n"
                          "Content-Length: 2\r\n\r\n{}")
            << false << S::complete << 413 << QByteArray("{}");
        QTest::newRow("to the close, open") << QByteArray("HTTP/1.0 200 OK\r\n\r\npart") << false
                                            << S::incomplete << 200 << QByteArray("part");
        QTest::newRow("to the close, closed") << QByteArray("HTTP/1.0 200 OK\r\n\r\nall") << true
                                              << S::complete << 200 << QByteArray("all");
        QTest::newRow("no content") << QByteArray("HTTP/1.1 204 No Content\r\n\r\n") << false
                                    << S::complete << 204 << QByteArray();

        QTest::newRow("not HTTP") << QByteArray("SSH-2.0-OpenSSH_9.2\r\n") << false << S::malformed
                                  << 0 << QByteArray();
        QTest::newRow("status not a number")
            << QByteArray("HTTP/1.1 OK\r\n\r\n") << true << S::malformed << 0 << QByteArray();
        QTest::newRow("negative length")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n") << false << S::malformed
            << 200 << QByteArray();
    }

    void framing()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, closed);
        QFETCH(HttpAnswer::State, state);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        const HttpAnswer answer = HttpAnswer::read(bytes, closed);
        QCOMPARE(int(answer.state), int(state));
        QCOMPARE(answer.status, status);
        if (state == HttpAnswer::State::complete || !body.isEmpty())
            QCOMPARE(answer.body, body);
    }
};

QTEST_APPLESS_MAIN(HttpAnswerTest)
#include "tst_httpanswer.moc"
