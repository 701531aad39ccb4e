#pragma once

#include "core/AppErrorKind.h"

#include <QString>
#include <exception>
#include <nlohmann/json.hpp>
#include <optional>

/// A failed HTTP exchange as the API client saw it: the input of
/// `AppException::fromTransportError`.
struct TransportFailure
{
    struct Response
    {
        int status = 0;
        /// The decoded body: a JSON value, or a JSON string holding the raw text when it was not
        /// JSON.
        nlohmann::ordered_json body;
    };

    TransportFailureKind kind = TransportFailureKind::unknown;
    /// Text of the underlying error object, when there is one.
    std::optional<QString> error;
    /// The underlying error was a failed TLS handshake.
    bool tlsHandshakeFailed = false;
    /// The transport's own message text.
    QString message;
    std::optional<Response> response;
};

/// The one error of every server request: a kind to branch on, a Russian message that can be shown
/// unchanged, and the machine-readable members of the server's error body.
class AppException : public std::exception
{
public:
    AppException(AppErrorKind kind, QString message, std::optional<QString> code = std::nullopt,
                 std::optional<QString> requestId = std::nullopt,
                 nlohmann::ordered_json details = nlohmann::ordered_json::object());

    static AppException fromTransportError(const TransportFailure &failure);

    AppErrorKind kind() const { return _kind; }
    const QString &message() const { return _message; }
    const std::optional<QString> &code() const { return _code; }
    const std::optional<QString> &requestId() const { return _requestId; }
    const nlohmann::ordered_json &details() const { return _details; }

    /// "AppException(AppErrorKind.auth, terminal_disabled, …)"; an absent code reads `null`.
    QString toString() const;
    const char *what() const noexcept override;

    static const QString noConnectionText;
    static const QString secureConnectionText;
    static const QString checkClockText;
    static const QString requestFailedText;

private:
    static QString transportMessage(const TransportFailure &failure);

    AppErrorKind _kind;
    QString _message;
    std::optional<QString> _code;
    std::optional<QString> _requestId;
    nlohmann::ordered_json _details;
    QByteArray _what;
};
