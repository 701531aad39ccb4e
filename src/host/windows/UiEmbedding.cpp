#include "host/windows/UiEmbedding.h"

#include "platform/windows/win32/Cloak.h"
#include "platform/windows/win32/TopLevelWindow.h"

#include <QCloseEvent>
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

class Embedder : public QObject
{
public:
    explicit Embedder(QWindow *window)
        : QObject(window)
        , ui(window)
    {}

    QPointer<QWindow> ui;

    void adopt()
    {
        // Made a child before its native window exists, so that the toolkit creates it as one: a
        // window turned into a child later keeps the frame offsets of its top-level days.
        QWindow *container = QWindow::fromWinId(WId(hostWindow->handle()));
        container->setParent(nullptr);
        ui->setParent(container);
        ui->setPosition(0, 0);
        hostWindow->setContent(HWND(ui->winId()));
        // The application's minimum size is the host's: the cashier resizes the host's frame.
        followMinimumSize();
        connect(ui, &QWindow::minimumWidthChanged, this, &Embedder::followMinimumSize);
        connect(ui, &QWindow::minimumHeightChanged, this, &Embedder::followMinimumSize);
        ui->installEventFilter(this);
        if (auto *quick = qobject_cast<QQuickWindow *>(ui.data())) {
            connect(
                quick, &QQuickWindow::frameSwapped, this, &Embedder::firstFrameDrawn,
                static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
        } else {
            _firstFrameDrawn = true;
        }
    }

    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (object != ui || _syncing || !hostWindow || !hostWindow->handle())
            return false;
        const HWND host = hostWindow->handle();
        switch (event->type()) {
        case QEvent::Show:
            // A child of a hidden window is never painted, so it would never draw the frame the
            // host waits for: the host is shown at once, cloaked until that frame is drawn.
            if (!_firstFrameDrawn)
                win32::setCloaked(host, true);
            // The application places its window on the screen the cursor is on; inside the host
            // its position is an offset, so the host takes that place itself.
            if (!_placed) {
                _placed = true;
                hostWindow->centreOnCursorMonitor();
            }
            showHost(host, SW_SHOWNORMAL);
            break;
        case QEvent::Hide:
            showHost(host, SW_HIDE);
            break;
        case QEvent::Resize:
            fitHostTo(ui->size() * ui->devicePixelRatio());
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
    void firstFrameDrawn()
    {
        _firstFrameDrawn = true;
        if (hostWindow && hostWindow->handle())
            win32::setCloaked(hostWindow->handle(), false);
    }

    // The host's WM_SHOWWINDOW comes back here through forwardShown; the view is already there.
    void showHost(HWND host, int command)
    {
        _syncing = true;
        ShowWindow(host, command);
        _syncing = false;
    }

    void followMinimumSize()
    {
        if (ui && hostWindow)
            hostWindow->setMinimumClientSize(SIZE{ui->minimumWidth(), ui->minimumHeight()});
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

    bool _syncing = false;
    bool _firstFrameDrawn = false;
    bool _placed = false;
};

QPointer<Embedder> embedder;

} // namespace

void embedUiInto(win32::TopLevelWindow *window)
{
    hostWindow = window;
}

void adoptMainWindow(QWindow *window)
{
    if (!hostWindow || !hostWindow->handle() || embedder)
        return;
    embedder = new Embedder(window);
    embedder->adopt();
}

void forwardFontChange()
{
    // The UI's window is a child and does not get the broadcast a top-level window gets.
    if (embedder && embedder->ui)
        SendMessageW(HWND(embedder->ui->winId()), WM_FONTCHANGE, 0, 0);
}

bool forwardClose()
{
    if (!embedder || !embedder->ui)
        return false;
    // The application decides: it may keep running in the tray and only hide the window. A child
    // window's close() does nothing, so the event goes to it directly; accepted, the host window
    // is destroyed and the message loop ends.
    QCloseEvent close;
    QCoreApplication::sendEvent(embedder->ui, &close);
    return !close.isAccepted();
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
