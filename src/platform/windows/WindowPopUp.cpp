#include "platform/WindowPopUp.h"

#include "platform/HostWindow.h"
#include "platform/windows/win32/TaskbarFlash.h"
#include "platform/windows/win32/WindowRaise.h"

#include <QCoreApplication>
#include <QTimer>
#include <QWindow>

namespace {

// As long as a window manager may take the showing for a reason to give the window the focus
// (Wine's X driver maps it); the cashier's click activates it again afterwards.
constexpr int keepRefusingMs = 500;

} // namespace

// The host's own window is found by its class and title: the Win32 calls must reach it even when
// Qt's window object is not the top-level one.
bool popUpWithoutFocus(QWindow *)
{
    using namespace kestrava;
    win32::refuseActivation(hostWindowClassName, hostWindowTitle, true);
    const bool found = win32::popUpWithoutFocus(hostWindowClassName, hostWindowTitle);
    QTimer::singleShot(keepRefusingMs, qApp, [] {
        win32::refuseActivation(hostWindowClassName, hostWindowTitle, false);
    });
    return found;
}

void bringToFront(QWindow *window)
{
    // The application's window is the host window's content: it follows the host, which is the
    // one the system minimises, restores and activates.
    if (window)
        window->show();
    kestrava::win32::refuseActivation(kestrava::hostWindowClassName, kestrava::hostWindowTitle,
                                      false);
    kestrava::win32::bringToFront(kestrava::hostWindowClassName, kestrava::hostWindowTitle);
}

void requestAttention(QWindow *)
{
    kestrava::win32::flashTaskbar(kestrava::hostWindowClassName, kestrava::hostWindowTitle);
}
