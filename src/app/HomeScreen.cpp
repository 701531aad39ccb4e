#include "app/HomeScreen.h"

namespace HomeScreen {

Screen choose(bool updateRequired, AuthController::Status status, AuthController::Variant variant,
              bool retryingAfterFailure)
{
    if (updateRequired)
        return UpdateRequired;
    switch (status) {
    case AuthController::Status::Loading:
        return retryingAfterFailure ? StartupError : Splash;
    case AuthController::Status::Failed:
        return StartupError;
    case AuthController::Status::Ready:
        break;
    }
    switch (variant) {
    case AuthController::Variant::Unpaired:
        return Pairing;
    case AuthController::Variant::Disabled:
        return Disabled;
    case AuthController::Variant::SignedIn:
        return Chat;
    case AuthController::Variant::None:
        break;
    }
    return Splash;
}

} // namespace HomeScreen
