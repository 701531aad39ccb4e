#pragma once

class QWindow;

namespace kestrava::win32 {
class TopLevelWindow;
}

namespace kestrava::host {

/// The host window the application's main window goes into. Call before the application starts.
void embedUiInto(win32::TopLevelWindow *window);

/// Handed to the application (`appMain`): makes its main window, not yet created natively, the
/// content of the host window, and keeps the two in step: the application shows, hides, sizes and
/// places its own window as on any platform, while the cashier and other programs see only the
/// host window.
void adoptMainWindow(QWindow *window);

/// What the host window's own messages ask of the UI.
void forwardFontChange();
bool forwardClose();
void forwardHandOver();
void forwardShown(bool visible);

} // namespace kestrava::host
