#pragma once

#include "core/AppException.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <exception>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>

/// A request as it was sent: enough to say which call failed. Header values may hold secrets, so
/// nothing here is ever written to the log.
struct RequestInfo
{
    QByteArray method;
    /// The path as the caller gave it (relative to the API base), or the absolute address for the
    /// storage client.
    QString path;
    QList<std::pair<QByteArray, QByteArray>> headers;

    std::optional<QByteArray> header(const QByteArray &name) const;
};

/// What a failed request of the API client or the storage client raises.
class RequestError : public std::exception
{
public:
    RequestError(TransportFailure failure, std::optional<AppException> appException,
                 RequestInfo request);

    TransportFailureKind kind() const { return _failure.kind; }
    /// The HTTP status when a response arrived.
    std::optional<int> statusCode() const;
    /// The decoded body of that response.
    std::optional<nlohmann::ordered_json> responseBody() const;
    /// Always present for the API client; absent for the storage client, which has no pipeline.
    const std::optional<AppException> &appException() const { return _appException; }
    const RequestInfo &request() const { return _request; }
    const TransportFailure &failure() const { return _failure; }

    /// The server's error code: the carried `AppException`'s, else one converted on the spot.
    std::optional<QString> code() const;

    const char *what() const noexcept override;

private:
    TransportFailure _failure;
    std::optional<AppException> _appException;
    RequestInfo _request;
    QByteArray _what;
};
