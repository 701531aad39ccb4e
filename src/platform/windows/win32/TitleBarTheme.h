#pragma once

#include <optional>
#include <windows.h>

namespace kestrava::win32 {

/// "AppsUseLightTheme" of the current user; none when the value is missing or not a DWORD.
std::optional<DWORD> appsUseLightTheme();

/// What applying the theme did.
struct TitleBarThemeResult
{
    bool themeRead = false; ///< false: no theme value, the title bar keeps the system default
    bool dark = false;      ///< the dark title bar was asked for
    HRESULT result = S_OK;  ///< DwmSetWindowAttribute's answer when the value was read
};

/// Makes the window's title bar follow the user's light or dark app theme (DWM attribute 20).
TitleBarThemeResult applyTitleBarTheme(HWND window);

} // namespace kestrava::win32
