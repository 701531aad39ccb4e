/*
 * Turns a failed request into an exception: the constructor takes over the failure and builds the
 * text once, and the accessors answer from what is stored.
 */
#include "core/RequestError.h"

std::optional<QByteArray> RequestInfo::header(const QByteArray &name) const
{
    // When a name occurs twice, the first entry in the list wins.
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

RequestError::RequestError(TransportFailure failure, std::optional<AppException> appException,
                           RequestInfo request)
    : _failure(std::move(failure))
    , _appException(std::move(appException))
    , _request(std::move(request))
{
    // The text names the call and the outcome, never a header value or a body.
    QString text =
        QStringLiteral("RequestError(%1 %2, %3")
            .arg(QString::fromLatin1(_request.method), _request.path, toString(_failure.kind));
    if (_failure.response)
        text += QStringLiteral(", %1").arg(_failure.response->status);
    if (_appException)
        text += QStringLiteral(", ") + _appException->toString();
    text += u')';
    // Kept in a member because `what()` hands out a pointer into it, valid as long as the
    // exception lives.
    _what = text.toUtf8();
}

std::optional<int> RequestError::statusCode() const
{
    if (!_failure.response)
        return std::nullopt;
    return _failure.response->status;
}

std::optional<nlohmann::ordered_json> RequestError::responseBody() const
{
    // No response gives nullopt, while a response without a decoded body gives a JSON null, so
    // callers can tell the two apart.
    if (!_failure.response)
        return std::nullopt;
    return _failure.response->body;
}

std::optional<QString> RequestError::code() const
{
    if (_appException)
        return _appException->code();
    return AppException::fromTransportError(_failure).code();
}

const char *RequestError::what() const noexcept
{
    return _what.constData();
}
