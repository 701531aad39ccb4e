#include "features/auth/presentation/AuthController.h"

AuthController::AuthController(QObject *parent)
    : QObject(parent)
{}

AuthController::~AuthController() = default;

AuthController::Variant variantOf(const AuthState &state)
{
    switch (state.index()) {
    case 0:
        return AuthController::Variant::Unpaired;
    case 1:
        return AuthController::Variant::SignedIn;
    default:
        return AuthController::Variant::Disabled;
    }
}

AuthController::Variant AuthController::variant() const
{
    return _state ? variantOf(*_state) : Variant::None;
}

void AuthController::start()
{
    // Sign-in arrives with the server access work; until then the state stays loading.
}

void AuthController::publish(AuthState state)
{
    _state = std::move(state);
    _status = Status::Ready;
    emit stateChanged();
}

void AuthController::publishFailure()
{
    _status = Status::Failed;
    emit stateChanged();
}
