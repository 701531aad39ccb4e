#pragma once

#include <QCoroTask>
#include <QList>

class QWindow;

/// Takes the client's own windows off the screen before the screen is grabbed, so that the
/// picture shows what the cashier saw behind them.
namespace WindowWithdrawal {

/// Hides each shown window of `windows` and resumes once the window system has taken every one
/// of them, frame and all, off the screen (not after a guessed pause). False when one of them
/// still shows after a few seconds: the picture would hold it.
QCoro::Task<bool> takeOffScreen(QList<QWindow *> windows);

/// Brings back what `takeOffScreen` hid beyond the windows themselves (the native host's frame
/// on Windows); the windows are shown again by their owner.
void putBack();

} // namespace WindowWithdrawal
