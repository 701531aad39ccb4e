#pragma once

class QWindow;

/// Shows `window` (also when hidden to the tray) and puts it above the other windows without
/// activating it: the keyboard focus stays in the program the cashier is typing in. False when
/// the window was not found.
bool popUpWithoutFocus(QWindow *window);

/// Restores the window if minimised, shows it, puts it in front and gives it the keyboard focus:
/// the cashier asked for it (the tray, a notification).
void bringToFront(QWindow *window);

/// Marks the window in the taskbar as wanting attention, without moving the focus.
void requestAttention(QWindow *window);
