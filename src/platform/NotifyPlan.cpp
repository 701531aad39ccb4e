/*
 * Turns plain flags into decisions about a support reply and the one-time tray hint, and leaves
 * acting on them to the caller.
 */
#include "platform/NotifyPlan.h"

NotifyPlan planNotify(bool trayReady, bool notificationsReady, bool windowVisible,
                      bool windowFocused)
{
    if (!trayReady && !notificationsReady)
        return {};
    if (windowVisible && windowFocused)
        return {};
    return {trayReady, notificationsReady};
}

bool takeTrayHint(bool trayReady, bool notificationsReady, bool &hintShown)
{
    if (!trayReady || !notificationsReady || hintShown)
        return false;
    // Set only when the hint is due, so a close without a tray or notifications does not use it
    // up.
    hintShown = true;
    return true;
}
