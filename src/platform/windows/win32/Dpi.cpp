/*
 * Finds a monitor's DPI, converts logical sizes to pixels and switches on caption scaling where
 * the system offers it.
 */
#include "Dpi.h"

#include <shellscalingapi.h>

namespace kestrava::win32 {

UINT dpiAt(POINT point)
{
    HMONITOR monitor = MonitorFromPoint(point, MONITOR_DEFAULTTONEAREST);
    UINT dpiX = 0;
    UINT dpiY = 0;
    if (!monitor || FAILED(GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpiX, &dpiY)) || dpiX == 0)
        return USER_DEFAULT_SCREEN_DPI;
    return dpiX;
}

PixelRect scaleToDpi(int x, int y, int width, int height, UINT dpi)
{
    // At 144 DPI the scale is 1.5, so a width of 101 gives 151.5 and is cut to 151.
    const double scale = dpi / 96.0;
    return {int(x * scale), int(y * scale), int(width * scale), int(height * scale)};
}

void enableNonClientDpiScaling(HWND window)
{
    using Function = BOOL(WINAPI *)(HWND);
    // This takes no reference on the module, so there is nothing to free.
    HMODULE user32 = GetModuleHandleW(L"User32.dll");
    if (!user32)
        return;
    auto function = reinterpret_cast<Function>(
        reinterpret_cast<void *>(GetProcAddress(user32, "EnableNonClientDpiScaling")));
    if (function)
        function(window);
}

} // namespace kestrava::win32
