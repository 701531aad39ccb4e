#include "Cloak.h"

#include <dwmapi.h>

namespace kestrava::win32 {

bool setCloaked(HWND window, bool cloaked)
{
    const BOOL value = cloaked ? TRUE : FALSE;
    return SUCCEEDED(DwmSetWindowAttribute(window, DWMWA_CLOAK, &value, sizeof value));
}

} // namespace kestrava::win32
