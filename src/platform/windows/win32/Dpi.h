#pragma once

#include <windows.h>

namespace kestrava::win32 {

/// The DPI of the monitor nearest to a point; 96 when the system cannot tell.
UINT dpiAt(POINT point);

struct PixelRect
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};
/// Logical units (96 per inch) to pixels at `dpi`, truncated as the window creation expects.
PixelRect scaleToDpi(int x, int y, int width, int height, UINT dpi);

/// Lets the system scale the caption and borders with the monitor (Windows 10 1607 and later);
/// looked up at run time, so older systems simply skip it. Call while handling WM_NCCREATE.
void enableNonClientDpiScaling(HWND window);

} // namespace kestrava::win32
