/*
 * Feeds byte strings to HttpAnswer::read() together with a flag saying whether the connection has
 * closed, and compares the state, status, body and problem it returns. One table covers the ways
 * the end of a body can be marked, the other covers input that must be refused whether the
 * connection is open or closed, and a separate test sits exactly on the body limit. A call gets
 * the bytes from the start of the answer, so the rows don't depend on one another.
 */
#include "core/HttpAnswer.h"

#include <QTest>

// addColumn() and QFETCH carry values through QVariant, which needs the enum as a metatype. The
// macro has to stand outside any namespace.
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
        // Closing doesn't complete a sized body: 3 of 5 bytes stays incomplete, so a cut answer
        // isn't taken for a whole one.
        QTest::newRow("sized, cut off by the close")
            << sized + "hel" << true << S::incomplete << 201 << QByteArray("hel");
        QTest::newRow("head still arriving") << QByteArray("HTTP/1.1 201 Created\r\nContent-Le")
                                             << false << S::incomplete << 0 << QByteArray();

        const QByteArray chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
        // Sizes are hexadecimal, so A announces 10 bytes and the body is 4 + 10 = 14 bytes. The
        // extension after the semicolon and the trailer line don't become part of it.
        QTest::newRow("chunked, whole")
            << chunked + "4;ext=1\r\nabcd\r\nA\r\n0123456789\r\n0\r\nX-Trailer: 1\r\n\r\n"
            << false << S::complete << 200 << QByteArray("abcd0123456789");
        QTest::newRow("chunked, last chunk missing")
            << chunked + "4\r\nabcd\r\n"
            << true << S::incomplete << 200 << QByteArray();
        QTest::newRow("chunked, bad size") << chunked + "zz\r\nabcd\r\n"
                                           << false << S::malformed << 200 << QByteArray();

        // A 100 answer is only interim, so reading goes on to the next head and reports 413 with
        // its body.
        QTest::newRow("interim answer first")
            << QByteArray("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 413 Too Large\r\n"
                          "Content-Length: 2\r\n\r\n{}")
            << false << S::complete << 413 << QByteArray("{}");
        // With neither a length nor chunks only the close marks the end, so this form of answer is
        // incomplete while the connection is open and complete once it has closed.
        QTest::newRow("to the close, open") << QByteArray("HTTP/1.0 200 OK\r\n\r\npart") << false
                                            << S::incomplete << 200 << QByteArray("part");
        QTest::newRow("to the close, closed") << QByteArray("HTTP/1.0 200 OK\r\n\r\nall") << true
                                              << S::complete << 200 << QByteArray("all");
        // A 204 has no body, so it is whole without a length and without waiting for the close.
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

    // What a hostile or broken server may send: each is refused as malformed, with a reason, and
    // nothing is allocated for the sizes it announces.
    void hostile_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("problem");

        const QByteArray chunked = "HTTP/1.1 201 Created\r\nTransfer-Encoding: chunked\r\n\r\n";
        // The bound in hexadecimal, as a chunk size line needs it: for 1048576 bytes that is
        // 100000.
        const QByteArray mib = QByteArray::number(HttpAnswer::longestBody, 16);
        // The size is 2^63 − 16, which still fits a signed 64-bit number, but adding 16 or more to
        // it overflows. A check of the form position + size could wrap and pass.
        QTest::newRow("chunk size that overflows a length check")
            << chunked + "7ffffffffffffff0\r\nabc"
            << "тело ответа длиннее";
        QTest::newRow("chunk size beyond 64 bits") << chunked + "1ffffffffffffffffffff\r\nabc"
                                                   << "тело ответа длиннее";
        QTest::newRow("one chunk above the body bound")
            << chunked + QByteArray::number(HttpAnswer::longestBody + 1, 16) + "\r\nabc"
            << "тело ответа длиннее";
        // Neither chunk is over the bound, but 8 bytes plus the bound is, so the sum has to be
        // checked when the second size is read, before its data has arrived.
        QTest::newRow("chunks that add up above the body bound")
            << chunked + "8\r\n01234567\r\n" + mib + "\r\nabc"
            << "тело ответа длиннее";
        QTest::newRow("negative chunk size") << chunked + "-1\r\nabc"
                                             << "не шестнадцатеричное";
        // Common number parsers such as strtoull() accept a 0x prefix and a sign, so a plain
        // conversion isn't enough to tell a valid size.
        QTest::newRow("prefixed chunk size") << chunked + "0x4\r\nabcd\r\n0\r\n\r\n"
                                             << "не шестнадцатеричное";
        QTest::newRow("empty chunk size") << chunked + "\r\nabcd\r\n"
                                          << "не шестнадцатеричное";
        QTest::newRow("chunk longer than its size") << chunked + "2\r\nabcd\r\n0\r\n\r\n"
                                                    << "длиннее объявленного";
        QTest::newRow("endless size line")
            << chunked + QByteArray(2000, '0') << "строка размера куска длиннее";
        QTest::newRow("two gigabytes announced")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 2147483648\r\n\r\n{}")
            << "тело ответа длиннее";
        QTest::newRow("length beyond 64 bits")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999999\r\n\r\n")
            << "тело ответа длиннее";
        QTest::newRow("length with a sign")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: +2\r\n\r\n{}") << "неверная длина";
        QTest::newRow("two different lengths")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 5\r\n\r\n{}")
            << "неверная длина";
        // Nothing is announced here, so the limit applies to the bytes received.
        QTest::newRow("body to the close above the bound")
            << QByteArray("HTTP/1.0 200 OK\r\n\r\n") + QByteArray(HttpAnswer::longestBody + 1, 'x')
            << "тело ответа длиннее";
        QTest::newRow("head that never ends")
            << QByteArray("HTTP/1.1 200 OK\r\nX-Pad: ") + QByteArray(HttpAnswer::longestHead, 'x')
            << "заголовок ответа длиннее";
        QTest::newRow("status beyond 64 bits")
            << QByteArray("HTTP/1.1 99999999999999999999201 OK\r\n\r\n") << "строка статуса";
    }

    void hostile()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, problem);
        // A refusal mustn't depend on the close: the answer is already malformed while more bytes
        // could still come.
        for (const bool closed : {false, true}) {
            const HttpAnswer answer = HttpAnswer::read(bytes, closed);
            QCOMPARE(int(answer.state), int(HttpAnswer::State::malformed));
            QVERIFY2(answer.problem.contains(problem), qPrintable(answer.problem));
            QVERIFY(answer.body.isEmpty());
        }
    }

    // The counterpart of the rows that are one byte over: the bound itself is allowed, so only a
    // longer body may be refused.
    void bodyOfExactlyTheBoundIsRead()
    {
        const QByteArray body(HttpAnswer::longestBody, 'x');
        const QByteArray chunked = "HTTP/1.1 201 Created\r\nTransfer-Encoding: chunked\r\n\r\n" +
                                   QByteArray::number(body.size(), 16) + "\r\n" + body +
                                   "\r\n0\r\n\r\n";
        const HttpAnswer answer = HttpAnswer::read(chunked, false);
        QCOMPARE(int(answer.state), int(HttpAnswer::State::complete));
        QCOMPARE(answer.body.size(), body.size());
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
        // A row that is unfinished or malformed and has an empty body column doesn't check the
        // body. The chunked row without its last chunk is one: abcd has arrived, and the row
        // leaves open whether it is reported.
        if (state == HttpAnswer::State::complete || !body.isEmpty())
            QCOMPARE(answer.body, body);
    }
};

QTEST_APPLESS_MAIN(HttpAnswerTest)
#include "tst_httpanswer.moc"
