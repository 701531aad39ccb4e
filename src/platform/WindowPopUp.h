#pragma once

class QWindow;

/// Shows `window` (also when hidden to the tray) and puts it above the other windows without
/// activating it: the keyboard focus stays in the program the cashier is typing in. False when
/// the window was not found.
bool popUpWithoutFocus(QWindow *window);

/// Marks the window in the taskbar as wanting attention, without moving the focus.
void requestAttention(QWindow *window);
