/*
 * Builds the exception that carries a refused request's status and texts, and turns it into the
 * JSON error response.
 */
#include "core/ApiError.h"

#include "core/Crypto.h"

// Details that are not an object become {}, so clients can rely on the member's type. _what is
// built from the members, not the moved-from parameters, and is stored because what() returns a
// pointer into it.
ApiError::ApiError(int status, QString code, QString message, nlohmann::ordered_json details)
    : _status(status)
    , _code(std::move(code))
    , _message(std::move(message))
    , _details(details.is_object() ? std::move(details) : nlohmann::ordered_json::object())
    , _what((_code + ": " + _message).toUtf8())
{}

ApiError ApiError::notFound(const QString &what)
{
    return ApiError(404, "not_found", QStringLiteral("Не найдено: %1").arg(what));
}

ApiError ApiError::invalid(const QString &field, const QString &message)
{
    nlohmann::ordered_json details;
    details["field"] = field.toStdString();
    return ApiError(422, "validation_failed", message, details);
}

ApiError ApiError::unauthenticated()
{
    return ApiError(401, "unauthenticated", "Касса не привязана к поддержке. Привяжите её заново");
}

nlohmann::ordered_json ApiError::body(const QString &requestId) const
{
    nlohmann::ordered_json error;
    error["code"] = _code.toStdString();
    error["message"] = _message.toStdString();
    // Without a given id a fresh one is made on each call, so two calls yield different bodies.
    error["request_id"] = (requestId.isEmpty() ? Crypto::requestId() : requestId).toStdString();
    error["details"] = _details;
    nlohmann::ordered_json body;
    body["error"] = error;
    return body;
}

HttpResponse ApiError::toResponse(const QString &requestId) const
{
    return HttpResponse::json(_status, body(requestId));
}
