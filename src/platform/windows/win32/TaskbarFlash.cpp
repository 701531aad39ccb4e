/*
 * Finds a window by class and title and asks the system to flash its taskbar button.
 */
#include "TaskbarFlash.h"

#include <windows.h>

namespace kestrava::win32 {

bool flashTaskbar(const wchar_t *className, const wchar_t *title)
{
    HWND window = FindWindowW(className, title);
    if (!window)
        return false;
    FLASHWINFO flash{};
    flash.cbSize = sizeof flash;
    flash.hwnd = window;
    flash.dwFlags = FLASHW_TRAY | FLASHW_TIMERNOFG;
    flash.uCount = 0;
    // Zero means the default cursor blink rate, not a flash without pause.
    flash.dwTimeout = 0;
    FlashWindowEx(&flash);
    return true;
}

} // namespace kestrava::win32
