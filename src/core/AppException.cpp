/*
 * Turns a failed exchange into the one exception callers handle. Connection failures are settled
 * by their kind alone and get a fixed text. Other failures are read from the "error" object of the
 * response body, with the status choosing the kind, and fall back to a general text when there is
 * no such object. The exception prepares its description when it is built, so what() has nothing
 * left to compute.
 */
#include "core/AppException.h"

#include "core/JsonRead.h"
#include "core/ServerBounds.h"

const QString AppException::noConnectionText = QStringLiteral("Нет соединения с сервером");
const QString AppException::secureConnectionText =
    QStringLiteral("Не удалось установить защищённое соединение с сервером");
const QString AppException::checkClockText =
    QStringLiteral("Не удалось установить защищённое соединение с сервером. "
                   "Проверьте дату и время на компьютере");
const QString AppException::requestFailedText = QStringLiteral("Не удалось выполнить запрос");

// There is no default branch, so a compiler can warn about an enumerator without a case; a value
// outside the enumeration still ends as "unknown".
QString toString(AppErrorKind kind)
{
    switch (kind) {
    case AppErrorKind::network:
        return QStringLiteral("network");
    case AppErrorKind::auth:
        return QStringLiteral("auth");
    case AppErrorKind::validation:
        return QStringLiteral("validation");
    case AppErrorKind::server:
        return QStringLiteral("server");
    case AppErrorKind::unknown:
        break;
    }
    return QStringLiteral("unknown");
}

QString toString(TransportFailureKind kind)
{
    switch (kind) {
    case TransportFailureKind::connectionTimeout:
        return QStringLiteral("connectionTimeout");
    case TransportFailureKind::sendTimeout:
        return QStringLiteral("sendTimeout");
    case TransportFailureKind::receiveTimeout:
        return QStringLiteral("receiveTimeout");
    case TransportFailureKind::badCertificate:
        return QStringLiteral("badCertificate");
    case TransportFailureKind::badResponse:
        return QStringLiteral("badResponse");
    case TransportFailureKind::cancel:
        return QStringLiteral("cancel");
    case TransportFailureKind::connectionError:
        return QStringLiteral("connectionError");
    case TransportFailureKind::unknown:
        break;
    }
    return QStringLiteral("unknown");
}

// Details that are not an object, such as null or an array, become an empty object, so readers can
// look up members without a type check. _what must stay the last member declared: toString() reads
// the kind, message and code, which have to be initialised before it.
AppException::AppException(AppErrorKind kind, QString message, std::optional<QString> code,
                           std::optional<QString> requestId, nlohmann::ordered_json details)
    : _kind(kind)
    , _message(std::move(message))
    , _code(std::move(code))
    , _requestId(std::move(requestId))
    , _details(details.is_object() ? std::move(details) : nlohmann::ordered_json::object())
    , _what(toString().toUtf8())
{}

QString AppException::toString() const
{
    // The three values are filled in by one arg call, so a "%1" inside the message is left as it
    // is and not replaced in a later pass.
    return QStringLiteral("AppException(AppErrorKind.%1, %2, %3)")
        .arg(::toString(_kind), _code.value_or(QStringLiteral("null")), _message);
}

// The pointer leads into _what and is valid only as long as this exception lives.
const char *AppException::what() const noexcept
{
    return _what.constData();
}

// Suggests checking the clock when the handshake failed or the error text contains "CERTIFICATE"
// in capitals; the search is case-sensitive.
QString AppException::transportMessage(const TransportFailure &failure)
{
    const bool certificate = failure.error && failure.error->contains(QLatin1String("CERTIFICATE"));
    return failure.tlsHandshakeFailed || certificate ? checkClockText : noConnectionText;
}

namespace {

// The specific codes are tested before the ranges that would swallow them. 403 gives auth, 422
// validation, 503 server and 404 unknown, while 0, used when there was no response, gives network.
AppErrorKind kindForStatus(int status)
{
    if (status == 401 || status == 403)
        return AppErrorKind::auth;
    if (status == 422)
        return AppErrorKind::validation;
    if (status >= 500)
        return AppErrorKind::server;
    if (status >= 1)
        return AppErrorKind::unknown;
    return AppErrorKind::network;
}

} // namespace

AppException AppException::fromTransportError(const TransportFailure &failure)
{
    // Prefers the text of the underlying error and falls back to the transport's own message; the
    // nested braces build the object {"error": text}.
    auto errorDetails = [&] {
        const QString text = failure.error.value_or(failure.message);
        return nlohmann::ordered_json{{"error", text.toStdString()}};
    };

    switch (failure.kind) {
    case TransportFailureKind::connectionTimeout:
    case TransportFailureKind::receiveTimeout:
    case TransportFailureKind::sendTimeout:
    case TransportFailureKind::connectionError:
        return AppException(AppErrorKind::network, noConnectionText);
    case TransportFailureKind::badCertificate:
        return AppException(AppErrorKind::network, secureConnectionText, std::nullopt, std::nullopt,
                            errorDetails());
    // An unknown failure that did bring a response is treated below like any other server answer.
    case TransportFailureKind::unknown:
        if (!failure.response)
            return AppException(AppErrorKind::network, transportMessage(failure), std::nullopt,
                                std::nullopt, errorDetails());
        break;
    case TransportFailureKind::badResponse:
    case TransportFailureKind::cancel:
        break;
    }

    // A cancelled request without a response gets status 0, and so ends as a network error with
    // the general text.
    const int status = failure.response ? failure.response->status : 0;
    // Read in place: only the details are copied, into the exception that carries them.
    static const nlohmann::ordered_json noBody;
    // Both branches are const objects of the same type, so the choice yields a reference, not a
    // temporary copy that would be gone after this statement.
    const nlohmann::ordered_json &error =
        JsonRead::member(failure.response ? failure.response->body : noBody, "error");
    // Covers an empty body and one that was not JSON: a 502 with a plain text page becomes a
    // server error with the general text.
    if (!error.is_object())
        return AppException(kindForStatus(status), requestFailedText);

    // The message is shown to the cashier: cut like every server text. A code or request id
    // longer than any real one names nothing the client knows.
    auto word = [&](const char *name) -> std::optional<QString> {
        std::optional<QString> text = JsonRead::textAt(error, name);
        // Dropped whole where the message is cut, because a shortened code could match a different
        // one.
        if (text && text->size() > ServerBounds::longestWord)
            return std::nullopt;
        return text;
    };
    const QString message = JsonRead::textAt(error, "message").value_or(requestFailedText);
    return AppException(kindForStatus(status),
                        ServerBounds::cut(message, ServerBounds::longestNote), word("code"),
                        word("request_id"), JsonRead::objectAt(error, "details"));
}
