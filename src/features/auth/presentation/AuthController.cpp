/*
 * Flattens the session flow's state into simple values that QML can bind to. No copy is kept: each
 * getter reads the flow when called, and a getter whose variant is not the current one returns an
 * empty text or false.
 */
#include "features/auth/presentation/AuthController.h"

AuthController::Variant variantOf(const AuthState &state)
{
    // The numbers follow the order of types in `AuthState`, so reordering that variant means
    // changing these cases too.
    switch (state.index()) {
    case 0:
        return AuthController::Variant::Unpaired;
    case 1:
        return AuthController::Variant::SignedIn;
    default:
        return AuthController::Variant::Disabled;
    }
}

AuthController::AuthController(SessionFlow &flow, QObject *parent)
    : QObject(parent)
    , _flow(&flow)
{
    // Bindings read the getters again on this signal, so the flow's new values must be in place
    // before it emits.
    connect(&flow, &SessionFlow::stateChanged, this, &AuthController::stateChanged);
}

AuthController::Status AuthController::status() const
{
    switch (_flow->status()) {
    case SessionFlow::Status::Loading:
        return Status::Loading;
    case SessionFlow::Status::Failed:
        return Status::Failed;
    case SessionFlow::Status::Ready:
        break;
    }
    return Status::Ready;
}

AuthController::Variant AuthController::variant() const
{
    return state() ? variantOf(*state()) : Variant::None;
}

QString AuthController::code() const
{
    const auto *unpaired = state() ? std::get_if<Unpaired>(&*state()) : nullptr;
    return unpaired ? unpaired->code : QString();
}

bool AuthController::serverUnreachable() const
{
    const auto *unpaired = state() ? std::get_if<Unpaired>(&*state()) : nullptr;
    return unpaired && unpaired->serverUnreachable;
}

bool AuthController::keyRejected() const
{
    // Checks that a value is present, not that it is true: a pending false is returned as it is.
    if (const std::optional<bool> &pending = _flow->pendingPairing())
        return *pending;
    const auto *unpaired = state() ? std::get_if<Unpaired>(&*state()) : nullptr;
    return unpaired && unpaired->keyRejected;
}

QString AuthController::disabledMessage() const
{
    const auto *disabled = state() ? std::get_if<Disabled>(&*state()) : nullptr;
    return disabled ? *disabled->message : QString();
}
