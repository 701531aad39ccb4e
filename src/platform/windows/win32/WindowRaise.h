#pragma once

namespace kestrava::win32 {

/// Finds the top-level window of this class and title, shows it without activating it and puts it
/// on top of the ordinary windows. False when there is no such window.
bool popUpWithoutFocus(const wchar_t *className, const wchar_t *title);

/// While set (WS_EX_NOACTIVATE), showing or clicking the window does not activate it; window
/// managers that Wine speaks to read it as a window that takes no input, so they do not give it
/// the focus when it is mapped. False when there is no such window.
bool refuseActivation(const wchar_t *className, const wchar_t *title, bool refuse);

/// Finds the window, restores it if minimised, shows it and makes it the foreground window (the
/// cashier asked for it). False when there is no such window.
bool bringToFront(const wchar_t *className, const wchar_t *title);

} // namespace kestrava::win32
