#pragma once

#include "features/auth/presentation/AuthController.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

/// The screens the root view chooses between.
namespace HomeScreen {
Q_NAMESPACE
QML_ELEMENT

enum Screen
{
    UpdateRequired,
    Splash,
    StartupError,
    Pairing,
    Disabled,
    Chat
};
Q_ENUM_NS(Screen)

/// The first matching row wins: a required update beats everything, then the authorization state.
/// A retry after a failure keeps the error page until the new result is known. A first state
/// that is certain to be `Unpaired` (`pairingPending`) shows the pairing screen at once instead
/// of the splash; its code follows.
Screen choose(bool updateRequired, AuthController::Status status, AuthController::Variant variant,
              bool retryingAfterFailure, bool pairingPending);

/// The screen as the log names it.
QString screenName(Screen screen);

} // namespace HomeScreen
