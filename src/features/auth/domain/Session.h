#pragma once

#include <QString>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>

/// An answer of the server that lacks what the client relies on. Not an `AppException`: the
/// request itself succeeded.
class DecodingError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

/// The signed-in terminal as GET /me describes it.
struct Session
{
    struct SupportHours
    {
        QString from;
        QString to;

        friend bool operator==(const SupportHours &, const SupportHours &) = default;
    };

    QString id;
    QString terminalCode;
    QString terminalName;
    std::optional<QString> organizationName;
    QString offhoursNotice;
    std::optional<SupportHours> supportHours;
    QString realtimeKey;
    QString realtimePath = QStringLiteral("/ws");
    /// The version the server offers as an update.
    std::optional<QString> updateVersion;

    /// Builds the session from the `data` of GET /me; throws `DecodingError` when `data` is not an
    /// object, the id is not text, or `support_hours` lacks its text `from` and `to`.
    static Session fromMe(const nlohmann::ordered_json &data);

    /// "{code} · {name}".
    QString terminalLabel() const;

    /// Sessions are the same terminal with the same realtime address: other fields may differ.
    friend bool operator==(const Session &a, const Session &b)
    {
        return a.id == b.id && a.realtimeKey == b.realtimeKey && a.realtimePath == b.realtimePath;
    }
};

size_t qHash(const Session &session, size_t seed = 0);

template <> struct std::hash<Session>
{
    size_t operator()(const Session &session) const { return qHash(session); }
};
