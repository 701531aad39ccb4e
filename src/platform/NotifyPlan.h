#pragma once

/// What the desktop shell does with one support reply.
struct NotifyPlan
{
    /// Bring the window up over the others without taking the keyboard focus.
    bool lift = false;
    /// Show a desktop notification.
    bool notification = false;

    friend bool operator==(const NotifyPlan &, const NotifyPlan &) = default;
};

/// Nothing while the cashier is looking at the window (visible and focused) or when neither the
/// tray nor notifications came up; otherwise lift the window when the tray is in place and show a
/// notification when notifications are.
NotifyPlan planNotify(bool trayReady, bool notificationsReady, bool windowVisible,
                      bool windowFocused);

/// Whether this close of the window shows the one-time hint that the client keeps running in the
/// tray, marking it shown. Only with a tray (the hint points at its icon) and notifications, and
/// once per process.
bool takeTrayHint(bool trayReady, bool notificationsReady, bool &hintShown);
