#include "Composition.h"

#include <dwmapi.h>
#include <windows.h>

namespace kestrava::win32 {

bool hideWithoutTransition(const wchar_t *className, const wchar_t *title)
{
    HWND window = FindWindowW(className, title);
    if (!window)
        return false;
    const BOOL disable = TRUE;
    DwmSetWindowAttribute(window, DWMWA_TRANSITIONS_FORCEDISABLED, &disable, sizeof disable);
    ShowWindow(window, SW_HIDE);
    return true;
}

bool showAgain(const wchar_t *className, const wchar_t *title)
{
    HWND window = FindWindowW(className, title);
    if (!window)
        return false;
    ShowWindow(window, SW_SHOWNOACTIVATE);
    const BOOL enable = FALSE;
    DwmSetWindowAttribute(window, DWMWA_TRANSITIONS_FORCEDISABLED, &enable, sizeof enable);
    return true;
}

bool isShown(const wchar_t *className, const wchar_t *title)
{
    HWND window = FindWindowW(className, title);
    return window && IsWindowVisible(window);
}

bool waitForComposition()
{
    BOOL composed = FALSE;
    if (FAILED(DwmIsCompositionEnabled(&composed)) || !composed)
        return false;
    return SUCCEEDED(DwmFlush());
}

} // namespace kestrava::win32
