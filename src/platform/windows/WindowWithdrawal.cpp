#include "platform/WindowWithdrawal.h"

#include "platform/HostWindow.h"
#include "platform/windows/win32/Composition.h"

#include <QCoroFuture>
#include <QPointer>
#include <QWindow>
#include <QtConcurrent>

namespace WindowWithdrawal {

QCoro::Task<bool> takeOffScreen(QList<QWindow *> windows)
{
    for (QWindow *window : windows) {
        if (window && window->isVisible())
            window->hide();
    }
    // The window the cashier sees is the host's, with the UI inside it.
    kestrava::win32::hideWithoutTransition(kestrava::hostWindowClassName,
                                           kestrava::hostWindowTitle);
    // The desktop is composed: what is hidden leaves the screen with the compositor's next
    // frame, twice over so that the frame under way when the window was hidden is not the one.
    co_await QtConcurrent::run([] {
        kestrava::win32::waitForComposition();
        kestrava::win32::waitForComposition();
    });
    co_return !kestrava::win32::isShown(kestrava::hostWindowClassName, kestrava::hostWindowTitle);
}

void putBack()
{
    kestrava::win32::showAgain(kestrava::hostWindowClassName, kestrava::hostWindowTitle);
}

} // namespace WindowWithdrawal
