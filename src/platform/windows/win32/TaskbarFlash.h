#pragma once

namespace kestrava::win32 {

/// Flashes the taskbar button of the top-level window of this class and title until it comes to
/// the foreground. False when there is no such window.
bool flashTaskbar(const wchar_t *className, const wchar_t *title);

} // namespace kestrava::win32
