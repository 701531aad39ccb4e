#include "host/windows/UiEmbedding.h"

#include "platform/HostWindow.h"
#include "platform/windows/win32/TopLevelWindow.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QQuickWindow>
#include <QWindow>
#include <memory>
#include <windows.h>

namespace kestrava::host {

namespace {

win32::TopLevelWindow *hostWindow = nullptr;

/// Finds the application's main window when it is first shown, puts it inside the host window and
/// keeps the two in step: the application shows, hides, sizes and closes its own window as on any
/// platform, while the cashier and other programs see only the host window.
class Embedder : public QObject
{
public:
    using QObject::QObject;

    QPointer<QQuickWindow> ui;

    bool eventFilter(QObject *object, QEvent *event) override
    {
        auto *window = qobject_cast<QQuickWindow *>(object);
        if (!window || _syncing || !hostWindow || !hostWindow->handle())
            return false;
        if (!ui && event->type() == QEvent::Show && !window->parent() &&
            window->title() == QString::fromWCharArray(hostWindowTitle))
            adopt(window);
        if (window != ui)
            return false;
        const HWND host = hostWindow->handle();
        switch (event->type()) {
        case QEvent::Show:
            if (_firstFrameDrawn)
                showHost(host, SW_SHOWNORMAL);
            break;
        case QEvent::Hide:
            showHost(host, SW_HIDE);
            break;
        case QEvent::Resize:
            fitHostTo(window->size() * window->devicePixelRatio());
            break;
        case QEvent::Move:
            if (window->position() != QPoint(0, 0))
                moveHostTo(window->position() * window->devicePixelRatio());
            break;
        default:
            break;
        }
        return false;
    }

    void setUiVisible(bool visible)
    {
        if (!ui || _syncing || ui->isVisible() == visible)
            return;
        _syncing = true;
        ui->setVisible(visible);
        _syncing = false;
    }

private:
    // The host's WM_SHOWWINDOW comes back here through forwardShown; the view is already there.
    void showHost(HWND host, int command)
    {
        _syncing = true;
        ShowWindow(host, command);
        _syncing = false;
    }

    void adopt(QQuickWindow *window)
    {
        ui = window;
        QWindow *container = QWindow::fromWinId(WId(hostWindow->handle()));
        container->setParent(nullptr);
        window->setParent(container);
        window->setPosition(0, 0);
        hostWindow->setContent(HWND(window->winId()));
        // The host window appears with the first drawn frame, never empty.
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = connect(
            window, &QQuickWindow::frameSwapped, this,
            [this, connection] {
                disconnect(*connection);
                _firstFrameDrawn = true;
                if (ui && ui->isVisible() && hostWindow && hostWindow->handle())
                    showHost(hostWindow->handle(), SW_SHOWNORMAL);
            },
            Qt::QueuedConnection);
    }

    void fitHostTo(QSize client)
    {
        const HWND host = hostWindow->handle();
        RECT current{};
        GetClientRect(host, &current);
        if (current.right == client.width() && current.bottom == client.height())
            return;
        RECT frame{0, 0, client.width(), client.height()};
        AdjustWindowRectExForDpi(&frame, DWORD(GetWindowLongPtrW(host, GWL_STYLE)), FALSE,
                                 DWORD(GetWindowLongPtrW(host, GWL_EXSTYLE)),
                                 GetDpiForWindow(host));
        SetWindowPos(host, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }

    // The application places its window in screen coordinates; inside the host those would be
    // an offset, so the host takes the place and the view goes back to the corner.
    void moveHostTo(QPoint screen)
    {
        SetWindowPos(hostWindow->handle(), nullptr, screen.x(), screen.y(), 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        _syncing = true;
        ui->setPosition(0, 0);
        _syncing = false;
    }

    bool _syncing = false;
    bool _firstFrameDrawn = false;
};

Embedder *embedder = nullptr;

void installEmbedder()
{
    if (!hostWindow || embedder)
        return;
    embedder = new Embedder(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(embedder);
}

} // namespace

// Runs as soon as the application object exists, before the application makes its window.
Q_COREAPP_STARTUP_FUNCTION(installEmbedder)

void embedUiInto(win32::TopLevelWindow *window)
{
    hostWindow = window;
}

void forwardFontChange()
{
    // The UI's window is a child now and no longer gets the broadcast a top-level window gets.
    if (embedder && embedder->ui)
        SendMessageW(HWND(embedder->ui->winId()), WM_FONTCHANGE, 0, 0);
}

bool forwardClose()
{
    if (!embedder || !embedder->ui)
        return false;
    // The application decides: it may keep running in the tray and only hide the window.
    embedder->ui->close();
    return true;
}

void forwardHandOver()
{
    if (!embedder || !embedder->ui)
        return;
    embedder->ui->show();
    embedder->ui->requestActivate();
    if (hostWindow && hostWindow->handle()) {
        ShowWindow(hostWindow->handle(), SW_SHOWNORMAL);
        SetForegroundWindow(hostWindow->handle());
    }
}

void forwardShown(bool visible)
{
    // Shown or hidden from outside (the shell's raise without focus finds the host window):
    // the view inside follows.
    if (embedder)
        embedder->setUiVisible(visible);
}

} // namespace kestrava::host
