#include "platform/WindowPopUp.h"

#include <QTimer>
#include <QVariant>
#include <QWindow>

namespace {

// The window must not take input while it is mapped and raised: window managers give focus to
// new windows, and Qt marks a window that refuses focus with an input hint of false and a user
// time of 0, which the managers honour. The flag is dropped again once the manager has placed it,
// so that a click still focuses the window.
constexpr int keepUnfocusableMs = 500;

} // namespace

bool popUpWithoutFocus(QWindow *window)
{
    if (!window)
        return false;
    const Qt::WindowFlags before = window->flags();
    const bool hadFlag = before.testFlag(Qt::WindowDoesNotAcceptFocus);
    if (!window->isVisible() || window->windowStates().testFlag(Qt::WindowMinimized)) {
        window->setFlag(Qt::WindowDoesNotAcceptFocus, true);
        window->setProperty("_q_showWithoutActivating", QVariant(true));
        window->setWindowStates(window->windowStates() & ~Qt::WindowMinimized);
        window->show();
    }
    window->raise();
    if (!hadFlag) {
        QTimer::singleShot(keepUnfocusableMs, window, [window] {
            window->setProperty("_q_showWithoutActivating", QVariant(false));
            window->setFlag(Qt::WindowDoesNotAcceptFocus, false);
        });
    }
    return true;
}

void requestAttention(QWindow *window)
{
    // Zero keeps the urgency hint until the window is activated.
    if (window && !window->isActive())
        window->alert(0);
}
