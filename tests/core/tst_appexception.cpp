/*
 * Checks how a failed request turns into an AppException. Each row pairs a TransportFailure with
 * the expected text form, request id and details, and one test function converts the failure and
 * compares them all. The first rows have no response, so the failure kind and the transport's
 * texts decide the result; the later ones carry a response, where the status picks the error kind
 * and the body supplies code, message and details.
 */
#include "core/AppException.h"

#include <QTest>

using json = nlohmann::ordered_json;

// Lets a TransportFailure be a column of the test table, which handles its cells by meta type.
Q_DECLARE_METATYPE(TransportFailure)

namespace {

// A failure that carries a server response. The transport's own error and message are left at
// their defaults.
TransportFailure response(int status, json body,
                          TransportFailureKind kind = TransportFailureKind::badResponse)
{
    TransportFailure failure;
    failure.kind = kind;
    failure.response = TransportFailure::Response{status, std::move(body)};
    return failure;
}

// A failure without a response. The message is set every time, so a row shows whether it is used
// when `error` is absent.
TransportFailure transport(TransportFailureKind kind, std::optional<QString> error = std::nullopt,
                           bool tls = false)
{
    TransportFailure failure;
    failure.kind = kind;
    failure.error = std::move(error);
    failure.tlsHandshakeFailed = tls;
    failure.message = "transport said so";
    return failure;
}

// Wraps the members in the `error` envelope. A braced list of name and value pairs passed here
// becomes a JSON object.
json errorBody(json error)
{
    return json{{"error", std::move(error)}};
}

} // namespace

class AppExceptionTest : public QObject
{
    Q_OBJECT

private slots:
    void conversion_data()
    {
        QTest::addColumn<TransportFailure>("failure");
        // Holds kind, code and message in that order; a missing code is written as null.
        QTest::addColumn<QString>("expected"); // the text form
        // An empty text stands for no request id.
        QTest::addColumn<QString>("requestId");
        QTest::addColumn<QString>("details"); // compact JSON

        const QString noConnection = "Нет соединения с сервером";
        const QString failed = "Не удалось выполнить запрос";
        const QString secure = "Не удалось установить защищённое соединение с сервером";
        const QString clock = secure + ". Проверьте дату и время на компьютере";

        // These four kinds share one result: the transport's text "whatever" reaches neither the
        // message nor the details.
        for (auto kind :
             {TransportFailureKind::connectionTimeout, TransportFailureKind::receiveTimeout,
              TransportFailureKind::sendTimeout, TransportFailureKind::connectionError}) {
            QTest::addRow("%s", qPrintable(toString(kind)))
                << transport(kind, QStringLiteral("whatever"))
                << "AppException(AppErrorKind.network, null, " + noConnection + ")"
                << ""
                << "{}";
        }
        // The transport's text goes into the details, while the user sees a fixed message without
        // the advice about the clock.
        QTest::newRow("bad certificate, error object")
            << transport(TransportFailureKind::badCertificate, QStringLiteral("self signed"))
            << "AppException(AppErrorKind.network, null, " + secure + ")"
            << ""
            << R"({"error":"self signed"})";
        // With no `error` set, the details fall back to the transport's message.
        QTest::newRow("bad certificate, only the transport's text")
            << transport(TransportFailureKind::badCertificate)
            << "AppException(AppErrorKind.network, null, " + secure + ")"
            << ""
            << R"({"error":"transport said so"})";
        // The upper-case word in the error text marks a certificate problem, so the message also
        // advises checking date and time.
        QTest::newRow("unknown, CERTIFICATE in the text")
            << transport(TransportFailureKind::unknown, QStringLiteral("CERTIFICATE_VERIFY_FAILED"))
            << "AppException(AppErrorKind.network, null, " + clock + ")"
            << ""
            << R"({"error":"CERTIFICATE_VERIFY_FAILED"})";
        // The match is case-sensitive: this falls back to the plain connection message, yet the
        // text is still kept in the details.
        QTest::newRow("unknown, lower-case certificate does not count")
            << transport(TransportFailureKind::unknown, QStringLiteral("certificate"))
            << "AppException(AppErrorKind.network, null, " + noConnection + ")"
            << ""
            << R"({"error":"certificate"})";
        // The text has no CERTIFICATE in it, so the handshake flag alone leads to the clock
        // advice.
        QTest::newRow("unknown, TLS handshake failure")
            << transport(TransportFailureKind::unknown, QStringLiteral("handshake"), true)
            << "AppException(AppErrorKind.network, null, " + clock + ")"
            << ""
            << R"({"error":"handshake"})";
        // The transport's message is set here too, but a cancelled request leaves the details
        // empty.
        QTest::newRow("cancelled, no response")
            << transport(TransportFailureKind::cancel)
            << "AppException(AppErrorKind.network, null, " + failed + ")"
            << ""
            << "{}";

        // The full envelope: status 401 gives the auth kind, code and message are taken over as
        // they are, and request id and details come out separately.
        QTest::newRow("401 with code and message")
            << response(401, errorBody({{"code", "token_revoked"},
                                        {"message", "Ключ отозван"},
                                        {"request_id", "r-1"},
                                        {"details", {{"a", 1}}}}))
            << "AppException(AppErrorKind.auth, token_revoked, Ключ отозван)"
            << "r-1"
            << R"({"a":1})";
        QTest::newRow("403 is auth")
            << response(403,
                        errorBody({{"code", "terminal_disabled"}, {"message", "Касса отключена"}}))
            << "AppException(AppErrorKind.auth, terminal_disabled, Касса отключена)"
            << ""
            << "{}";
        // A status without a kind of its own still shows the server's message; the absent code
        // prints as null.
        QTest::newRow("404 is unknown") << response(404, errorBody({{"message", "Нет"}}))
                                        << "AppException(AppErrorKind.unknown, null, Нет)"
                                        << ""
                                        << "{}";
        QTest::newRow("422 is validation")
            << response(422, errorBody({{"code", "invalid"}, {"message", "Плохо"}}))
            << "AppException(AppErrorKind.validation, invalid, Плохо)"
            << ""
            << "{}";
        // With no `error` in the body, the status alone gives the kind and the general text stands
        // in for the message.
        QTest::newRow("503 is server") << response(503, json::object())
                                       << "AppException(AppErrorKind.server, null, " + failed + ")"
                                       << ""
                                       << "{}";
        // The body is a JSON string, not an object, so looking for members in it must not fail the
        // conversion.
        QTest::newRow("500 with a plain-text body")
            << response(500, json("Internal Server Error"))
            << "AppException(AppErrorKind.server, null, " + failed + ")"
            << ""
            << "{}";
        // Members are judged one by one: the number 5 is no message and gives way to the general
        // text, while the code x is kept.
        QTest::newRow("message not text")
            << response(400, errorBody({{"code", "x"}, {"message", 5}}))
            << "AppException(AppErrorKind.unknown, x, " + failed + ")"
            << ""
            << "{}";
        QTest::newRow("message null") << response(400, errorBody({{"message", nullptr}}))
                                      << "AppException(AppErrorKind.unknown, null, " + failed + ")"
                                      << ""
                                      << "{}";
        // Details count only as an object. The list is dropped without affecting the message
        // beside it.
        QTest::newRow("details as a list are dropped")
            << response(422, errorBody({{"message", "m"}, {"details", json::array({1, 2})}}))
            << "AppException(AppErrorKind.validation, null, m)"
            << ""
            << "{}";
        // A bare string under `error` is not taken as the message: "boom" appears nowhere in the
        // result.
        QTest::newRow("error member not an object")
            << response(500, json{{"error", "boom"}})
            << "AppException(AppErrorKind.server, null, " + failed + ")"
            << ""
            << "{}";
        // A response outweighs the failure kind: unknown gave a network error in the rows without
        // a response, but here 401 makes it auth.
        QTest::newRow("unknown kind with a response goes by status")
            << response(401, errorBody({{"message", "m"}}), TransportFailureKind::unknown)
            << "AppException(AppErrorKind.auth, null, m)"
            << ""
            << "{}";
        // Status 0 yields the network kind, but with the general failure text instead of the one
        // about a lost connection.
        QTest::newRow("status 0 is network")
            << response(0, json::object())
            << "AppException(AppErrorKind.network, null, " + failed + ")"
            << ""
            << "{}";
    }

    void conversion()
    {
        QFETCH(TransportFailure, failure);
        QFETCH(QString, expected);
        QFETCH(QString, requestId);
        QFETCH(QString, details);

        const AppException e = AppException::fromTransportError(failure);
        QCOMPARE(e.toString(), expected);
        QCOMPARE(e.requestId().value_or(QString()), requestId);
        // dump() without an indent writes no spaces, which is why the expected texts have none.
        QCOMPARE(QString::fromStdString(e.details().dump()), details);
        // what() has to give the same text as toString(), as UTF-8 bytes, since the messages are
        // Cyrillic.
        QCOMPARE(QString::fromUtf8(e.what()), expected);
    }
};

QTEST_GUILESS_MAIN(AppExceptionTest)
#include "tst_appexception.moc"
