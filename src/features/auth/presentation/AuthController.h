#pragma once

#include "features/auth/SessionFlow.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

/// What the pairing, disabled and start-up error screens read of the session: its status, the
/// variant of its state and the texts of that variant. The session itself is `SessionFlow`'s.
class AuthController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the application container")

    Q_PROPERTY(Status status READ status NOTIFY stateChanged)
    Q_PROPERTY(Variant variant READ variant NOTIFY stateChanged)
    Q_PROPERTY(QString code READ code NOTIFY stateChanged)
    Q_PROPERTY(bool serverUnreachable READ serverUnreachable NOTIFY stateChanged)
    Q_PROPERTY(bool keyRejected READ keyRejected NOTIFY stateChanged)
    Q_PROPERTY(bool pairingPending READ pairingPending NOTIFY stateChanged)
    Q_PROPERTY(QString disabledMessage READ disabledMessage NOTIFY stateChanged)
    Q_PROPERTY(bool storeFailed READ storeFailed NOTIFY stateChanged)
    Q_PROPERTY(QString storeFailure READ storeFailure NOTIFY stateChanged)

public:
    enum class Status
    {
        Loading,
        Failed,
        Ready
    };
    Q_ENUM(Status)
    /// The concrete type of the published value; `None` while loading or failed without one.
    enum class Variant
    {
        None,
        Unpaired,
        SignedIn,
        Disabled
    };
    Q_ENUM(Variant)

    /// `flow` must outlive the controller (the container creates it first).
    explicit AuthController(SessionFlow &flow, QObject *parent = nullptr);

    SessionFlow &flow() const { return *_flow; }

    Status status() const;
    Variant variant() const;
    /// The published value of the session flow.
    const std::optional<AuthState> &state() const { return _flow->state(); }

    /// The pairing code; empty while the first one is being registered (`pairingPending`).
    QString code() const;
    bool serverUnreachable() const;
    bool keyRejected() const;
    /// Still loading, but bound for `Unpaired`: the pairing screen shows while its code is
    /// registered (the code is empty until then; `keyRejected` is already known).
    bool pairingPending() const { return _flow->pendingPairing().has_value(); }
    QString disabledMessage() const;
    /// The last failure was the local chat history's, not the server's.
    bool storeFailed() const { return _flow->storeFailure().has_value(); }
    /// Why the local chat history could not be opened ("" otherwise).
    QString storeFailure() const { return _flow->storeFailure().value_or(QString()); }

    /// Computes the first state of the session.
    void start() { _flow->start(); }

signals:
    void stateChanged();

private:
    QPointer<SessionFlow> _flow;
};

AuthController::Variant variantOf(const AuthState &state);
