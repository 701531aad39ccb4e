#include "WindowRaise.h"

#include <windows.h>

namespace kestrava::win32 {

bool popUpWithoutFocus(const wchar_t *className, const wchar_t *title)
{
    HWND window = FindWindowW(className, title);
    if (!window)
        return false;
    constexpr UINT keepPlace = SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE; // 0x13
    ShowWindow(window, SW_SHOWNOACTIVATE);
    // Topmost for a moment lifts it over the foreground program; dropping the flag again leaves
    // it first among ordinary windows instead of pinned above them.
    SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, keepPlace);
    SetWindowPos(window, HWND_NOTOPMOST, 0, 0, 0, 0, keepPlace);
    return true;
}

bool refuseActivation(const wchar_t *className, const wchar_t *title, bool refuse)
{
    HWND window = FindWindowW(className, title);
    if (!window)
        return false;
    const LONG_PTR style = GetWindowLongPtrW(window, GWL_EXSTYLE);
    SetWindowLongPtrW(window, GWL_EXSTYLE,
                      refuse ? (style | WS_EX_NOACTIVATE) : (style & ~LONG_PTR(WS_EX_NOACTIVATE)));
    return true;
}

bool bringToFront(const wchar_t *className, const wchar_t *title)
{
    HWND window = FindWindowW(className, title);
    if (!window)
        return false;
    ShowWindow(window, IsIconic(window) ? SW_RESTORE : SW_SHOW);
    SetForegroundWindow(window);
    return true;
}

} // namespace kestrava::win32
