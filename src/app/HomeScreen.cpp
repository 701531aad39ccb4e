/*
 * Reduces the version gate and the authorization state to one screen and gives that screen its
 * name for the log. Both functions depend on their arguments alone, so `RootController::recompute`
 * can call `choose` after any change and compare the result with the screen it already holds.
 */
#include "app/HomeScreen.h"

namespace HomeScreen {

Screen choose(bool updateRequired, AuthController::Status status, AuthController::Variant variant,
              bool retryingAfterFailure, bool pairingPending)
{
    if (updateRequired)
        return UpdateRequired;
    switch (status) {
    case AuthController::Status::Loading:
        if (retryingAfterFailure)
            return StartupError;
        return pairingPending ? Pairing : Splash;
    case AuthController::Status::Failed:
        return StartupError;
    case AuthController::Status::Ready:
        break;
    }
    // `Loading` and `Failed` have returned by now, so a variant known during either of them does
    // not pick a screen. `Ready` with `None` falls through to the splash.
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

QString screenName(Screen screen)
{
    switch (screen) {
    case UpdateRequired:
        return QStringLiteral("нужно обновление");
    case Splash:
        return QStringLiteral("заставка");
    case StartupError:
        return QStringLiteral("ошибка запуска");
    case Pairing:
        return QStringLiteral("код привязки");
    case Disabled:
        return QStringLiteral("касса отключена");
    case Chat:
        return QStringLiteral("чат");
    }
    return QStringLiteral("заставка");
}

} // namespace HomeScreen
