#pragma once

#include "features/auth/domain/AuthState.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <optional>

/// Decides whether the register is signed in, waiting to be paired or disabled, and keeps that
/// current. Its published state is loading until `build` ends, then a value or a failure.
class AuthController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the application container")

    Q_PROPERTY(Status status READ status NOTIFY stateChanged)
    Q_PROPERTY(Variant variant READ variant NOTIFY stateChanged)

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

    explicit AuthController(QObject *parent = nullptr);
    ~AuthController() override;

    Status status() const { return _status; }
    Variant variant() const;
    /// The published value: set once `build` succeeded.
    const std::optional<AuthState> &state() const { return _state; }

    /// Computes the first state. Started by whoever creates the controller.
    void start();

signals:
    void stateChanged();

protected:
    void publish(AuthState state);
    void publishFailure();

private:
    Status _status = Status::Loading;
    std::optional<AuthState> _state;
};

AuthController::Variant variantOf(const AuthState &state);
