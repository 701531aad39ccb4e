#pragma once

#include "features/auth/domain/Session.h"

#include <QString>
#include <memory>
#include <variant>

/// Waiting for support to bind the pairing code.
struct Unpaired
{
    QString code;
    bool serverUnreachable = false;
    bool keyRejected = false;

    friend bool operator==(const Unpaired &, const Unpaired &) = default;
};

/// The terminal is known and its key accepted. Compared by identity: a fresh session is a new
/// state.
struct SignedIn
{
    std::shared_ptr<const Session> session;

    friend bool operator==(const SignedIn &a, const SignedIn &b) { return a.session == b.session; }
};

/// The terminal exists but support switched it off. Compared by identity, like `SignedIn`.
struct Disabled
{
    std::shared_ptr<const QString> message;

    friend bool operator==(const Disabled &a, const Disabled &b) { return a.message == b.message; }
};

using AuthState = std::variant<Unpaired, SignedIn, Disabled>;
