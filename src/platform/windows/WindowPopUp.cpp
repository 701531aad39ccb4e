#include "platform/WindowPopUp.h"

#include "platform/HostWindow.h"
#include "platform/windows/win32/TaskbarFlash.h"
#include "platform/windows/win32/WindowRaise.h"

#include <QWindow>

// The host's own window is found by its class and title: the Win32 calls must reach it even when
// Qt's window object is not the top-level one.
bool popUpWithoutFocus(QWindow *)
{
    return kestrava::win32::popUpWithoutFocus(kestrava::hostWindowClassName,
                                              kestrava::hostWindowTitle);
}

void bringToFront(QWindow *window)
{
    // The application's window is the host window's content: it follows the host, which is the
    // one the system minimises, restores and activates.
    if (window)
        window->show();
    kestrava::win32::bringToFront(kestrava::hostWindowClassName, kestrava::hostWindowTitle);
}

void requestAttention(QWindow *)
{
    kestrava::win32::flashTaskbar(kestrava::hostWindowClassName, kestrava::hostWindowTitle);
}
