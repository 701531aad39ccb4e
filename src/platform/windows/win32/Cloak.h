#pragma once

#include <windows.h>

namespace kestrava::win32 {

/// Hides a shown window from the screen while the system still treats it as shown (its children
/// are painted and can draw their first frame). False where the compositor cannot cloak (before
/// Windows 8, or without DWM); the window is then simply seen.
bool setCloaked(HWND window, bool cloaked);

} // namespace kestrava::win32
