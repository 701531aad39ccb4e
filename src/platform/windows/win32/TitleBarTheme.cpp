/*
 * Reads the user's app theme from the registry and passes it to DWM as the window's dark title-bar
 * attribute; without a theme value the window is left untouched.
 */
#include "TitleBarTheme.h"

#include <dwmapi.h>

#ifndef DWMWA_USE_IMMERSIVE_DARK_MODE
// Windows 10 20H1 and later; older SDK headers (mingw-w64's among them) lack the name.
#define DWMWA_USE_IMMERSIVE_DARK_MODE 20
#endif

namespace kestrava::win32 {

std::optional<DWORD> appsUseLightTheme()
{
    DWORD value = 0;
    DWORD size = sizeof value;
    const LSTATUS status = RegGetValueW(
        HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
        L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &value, &size);
    if (status != ERROR_SUCCESS)
        return std::nullopt;
    return value;
}

TitleBarThemeResult applyTitleBarTheme(HWND window)
{
    TitleBarThemeResult outcome;
    const std::optional<DWORD> light = appsUseLightTheme();
    if (!light)
        return outcome;
    outcome.themeRead = true;
    // A stored 0 asks for the dark title bar; 1 keeps it light.
    outcome.dark = *light == 0;
    // DWM reads a four-byte BOOL here, so the one-byte C++ bool cannot be passed directly.
    const BOOL dark = outcome.dark ? TRUE : FALSE;
    outcome.result =
        DwmSetWindowAttribute(window, DWMWA_USE_IMMERSIVE_DARK_MODE, &dark, sizeof dark);
    return outcome;
}

} // namespace kestrava::win32
