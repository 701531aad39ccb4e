#pragma once

#include "features/auth/domain/Session.h"

#include <QString>
#include <memory>
#include <variant>

/// Waiting for support to bind the pairing code.
struct Unpaired
{
    QString code;
    /// The server could not be reached in the last step.
    bool serverUnreachable = false;
    /// A previous terminal key was rejected.
    bool keyRejected = false;

    friend bool operator==(const Unpaired &, const Unpaired &) = default;
};

/// The terminal is known and its key accepted. Compared by identity: a fresh session is a new
/// state.
struct SignedIn
{
    std::shared_ptr<const Session> session;

    static SignedIn with(Session session)
    {
        return SignedIn{std::make_shared<const Session>(std::move(session))};
    }
    friend bool operator==(const SignedIn &a, const SignedIn &b) { return a.session == b.session; }
};

/// The terminal exists but support switched it off. Compared by identity, like `SignedIn`.
struct Disabled
{
    std::shared_ptr<const QString> message;

    static Disabled with(QString message)
    {
        return Disabled{std::make_shared<const QString>(std::move(message))};
    }
    friend bool operator==(const Disabled &a, const Disabled &b) { return a.message == b.message; }
};

using AuthState = std::variant<Unpaired, SignedIn, Disabled>;

/// The one-line text of a state for the log.
QString describe(const AuthState &state);
