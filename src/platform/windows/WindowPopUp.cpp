#include "platform/WindowPopUp.h"

#include "platform/HostWindow.h"
#include "platform/windows/win32/TaskbarFlash.h"
#include "platform/windows/win32/WindowRaise.h"

// The host's own window is found by its class and title: the Win32 calls must reach it even when
// Qt's window object is not the top-level one.
bool popUpWithoutFocus(QWindow *)
{
    return kestrava::win32::popUpWithoutFocus(kestrava::hostWindowClassName,
                                              kestrava::hostWindowTitle);
}

void requestAttention(QWindow *)
{
    kestrava::win32::flashTaskbar(kestrava::hostWindowClassName, kestrava::hostWindowTitle);
}
