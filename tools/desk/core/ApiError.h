#pragma once

#include "http/HttpResponse.h"

#include <QString>
#include <exception>
#include <nlohmann/json.hpp>

/// A refused request: its status and the members of the error body. Handlers throw it; the
/// desk turns it into `{"error": {code, message, request_id, details}}`.
class ApiError : public std::exception
{
public:
    ApiError(int status, QString code, QString message,
             nlohmann::ordered_json details = nlohmann::ordered_json::object());

    static ApiError notFound(const QString &what);
    /// 422 for one member of the request.
    static ApiError invalid(const QString &field, const QString &message);
    static ApiError unauthenticated();

    int status() const { return _status; }
    const QString &code() const { return _code; }
    const QString &message() const { return _message; }
    const nlohmann::ordered_json &details() const { return _details; }

    nlohmann::ordered_json body(const QString &requestId) const;
    HttpResponse toResponse(const QString &requestId = {}) const;
    const char *what() const noexcept override { return _what.constData(); }

private:
    int _status;
    QString _code;
    QString _message;
    nlohmann::ordered_json _details;
    QByteArray _what;
};
