#pragma once

namespace kestrava::win32 {

/// Hides the top-level window of this class and title at once, without the fade the compositor
/// would otherwise play. False when there is no such window.
bool hideWithoutTransition(const wchar_t *className, const wchar_t *title);
/// Shows that window again (without taking the focus; the caller activates it).
bool showAgain(const wchar_t *className, const wchar_t *title);
/// Whether that window is on the screen.
bool isShown(const wchar_t *className, const wchar_t *title);
/// Blocks until the compositor has put its next frame on the screen; false when the desktop is
/// not composed (nothing to wait for then: drawing is immediate).
bool waitForComposition();

} // namespace kestrava::win32
