#pragma once

namespace kestrava::win32 {
class TopLevelWindow;
}

namespace kestrava::host {

/// Hands the host window to the UI: when the application shows its window titled
/// "Kestrava Help", that window becomes the host window's content, and showing, hiding, closing
/// and resizing pass between the two. Call before the application starts.
void embedUiInto(win32::TopLevelWindow *window);

/// What the host window's own messages ask of the UI.
void forwardFontChange();
bool forwardClose();
void forwardHandOver();
void forwardShown(bool visible);

} // namespace kestrava::host
