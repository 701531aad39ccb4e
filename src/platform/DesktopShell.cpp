/*
 * Keeps one window alive behind a tray icon and turns support replies into a window lift, a badge
 * and a notification. Start-up sets _closeIntercepted, _trayReady and _notificationsReady as its
 * steps succeed, and the later paths read them to choose between hiding and minimising or to hold
 * a notification back. A reply enters at notify, joins the burst and restarts a timer; when that
 * fires, showBurst passes one notice to showNotice. The window may be attached before or after
 * initWindowHandling, since whichever comes second applies its parameters.
 */
#include "platform/DesktopShell.h"

#include "core/AppLog.h"
#include "core/ExitSteps.h"
#include "core/Tasks.h"
#include "platform/HostWindow.h"
#include "platform/NotifyPlan.h"
#include "platform/TrayBadge.h"
#include "platform/WindowPopUp.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QMenu>
#include <QMetaMethod>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QVariant>
#include <QWindow>
#include <cstdlib>
#include <stdexcept>

namespace {

const QString tag = QStringLiteral("shell");

} // namespace

DesktopShell &DesktopShell::instance()
{
    // The application object owns the shell and deletes it; the QPointer then reads null instead
    // of dangling.
    static QPointer<DesktopShell> shell;
    if (!shell)
        shell = new DesktopShell({}, QCoreApplication::instance());
    return *shell;
}

DesktopShell::DesktopShell(NotifierFactory notifiers, QObject *parent)
    : QObject(parent)
    , _notifiers(notifiers ? std::move(notifiers) : NotifierFactory(createDesktopNotifier))
{
    _burstSettled.setSingleShot(true);
    connect(&_burstSettled, &QTimer::timeout, this, &DesktopShell::showBurst);
}

// Defined here because the header only forward-declares QMenu and QSystemTrayIcon, and their
// unique_ptr members need the complete types to be destroyed.
DesktopShell::~DesktopShell() = default;

QCoro::Task<> DesktopShell::init()
{
    if (initWindowHandling())
        co_await initTray();
}

bool DesktopShell::initWindowHandling()
{
    try {
        // 1. The window system: a QApplication, since the tray menu is a widget.
        if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
            throw std::runtime_error("no QApplication");
        AppLog::info(tag, QStringLiteral("окно: менеджер готов"));
        // 2–4. The window arrives later (attachWindow): its parameters and the close
        // interception are applied then, this only switches them on.
        _closeIntercepted = true;
        // Closing hides the window, which must not count as the last one closing and end the
        // program.
        QGuiApplication::setQuitOnLastWindowClosed(false);
        if (_window)
            applyWindowParameters();
        return true;
    } catch (...) {
        AppLog::error(
            tag,
            QStringLiteral("трей и уведомления недоступны: %1").arg(describeCurrentException()));
        return false;
    }
}

QCoro::Task<> DesktopShell::initTray()
{
    // The shell can be destroyed while the notifier starts; after the co_await, members may be
    // touched only if this pointer is still set.
    QPointer<DesktopShell> self(this);
    try {
        // 5.
        setUpTray();
        // 6–8.
        _notifier = _notifiers(_tray.get());
        const bool ready = co_await _notifier->start();
        if (!self)
            co_return;
        if (!ready) {
            AppLog::info(tag, QStringLiteral("уведомлений нет (%1): ответ поднимает окно поверх")
                                  .arg(_notifier->unavailableReason()));
            co_return;
        }
        connect(_notifier.get(), &DesktopNotifier::activated, this, &DesktopShell::show);
        _notificationsReady = true;
        AppLog::info(tag, QStringLiteral("уведомления готовы"));
    } catch (...) {
        if (self) {
            AppLog::error(tag, QStringLiteral("трей и уведомления недоступны: %1")
                                   .arg(describeCurrentException()));
        }
    }
}

void DesktopShell::setUpTray()
{
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        // Without a tray a hidden window could not be found again: closing minimises instead.
        AppLog::warn(tag, QStringLiteral("трея нет: закрытое окно сворачивается"));
        return;
    }
    _icon = QIcon(QStringLiteral(":/assets/tray/app_icon.ico"));
    if (_icon.isNull())
        throw std::runtime_error("the tray icon assets/tray/app_icon.ico is missing");
    _menu = std::make_unique<QMenu>();
    QAction *open = _menu->addAction(QStringLiteral("Открыть"));
    open->setObjectName(QStringLiteral("open"));
    connect(open, &QAction::triggered, this, &DesktopShell::show);
    QAction *capture = _menu->addAction(QStringLiteral("Снимок экрана для поддержки"));
    capture->setObjectName(QStringLiteral("capture"));
    // Queued: the menu's own window is still on its way off the screen when the action fires.
    connect(capture, &QAction::triggered, this, &DesktopShell::requestCapture,
            Qt::QueuedConnection);
    _menu->addSeparator();
    QAction *quitAction = _menu->addAction(QStringLiteral("Выйти"));
    quitAction->setObjectName(QStringLiteral("quit"));
    connect(quitAction, &QAction::triggered, this, &DesktopShell::quit);

    _tray = std::make_unique<QSystemTrayIcon>();
    // Called before the icon is shown, so it appears with its picture and with counts that were
    // set before the tray existed.
    updateTray();
    _tray->setContextMenu(_menu.get());
    connect(_tray.get(), &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                // Only a plain click opens the window; the context menu is raised through
                // setContextMenu, and other reasons are ignored.
                if (reason == QSystemTrayIcon::Trigger)
                    show();
            });
    _tray->show();
    AppLog::info(tag, QStringLiteral("трей готов"));
    // Set last, so that a throw further up leaves it false and closing minimises the window rather
    // than hiding it with no way back.
    _trayReady = true;
}

void DesktopShell::attachWindow(QWindow *window)
{
    if (_window)
        _window->removeEventFilter(this);
    _window = window;
    if (!_window)
        return;
    _window->installEventFilter(this);
    connect(_window, &QWindow::activeChanged, this, &DesktopShell::onActiveChanged);
    connect(_window, &QWindow::visibleChanged, this, [this](bool visible) {
        // Activation is requested on the first showing only. Later ones include lifts for a reply,
        // which must not take the keyboard.
        if (visible && !_shownLogged) {
            _shownLogged = true;
            _window->requestActivate();
            AppLog::info(tag, QStringLiteral("окно показано"));
        }
    });
    if (_closeIntercepted)
        applyWindowParameters();
}

void DesktopShell::applyWindowParameters()
{
    _window->setTitle(QString::fromUtf8(kestrava::hostWindowTitleUtf8));
    _window->setMinimumSize(windowSize);
    _window->resize(windowSize);
    QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen) {
        // On an available area of 1920x1040 at 0,0 the centre is 959,519 and the window goes to
        // 448,160. On 800x600 centring gives -112,-60, which the limits below turn into 0,0.
        const QRect area = screen->availableGeometry();
        QRect frame(QPoint(), windowSize);
        frame.moveCenter(area.center());
        // A screen smaller than the window keeps the title bar reachable.
        _window->setPosition(std::max(frame.left(), area.left()),
                             std::max(frame.top(), area.top()));
    }
}

bool DesktopShell::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _window && event->type() == QEvent::Close && _closeIntercepted) {
        // The Windows host's forwardClose sends its close event here and reads the ignored state
        // as "keep the host window".
        event->ignore();
        onWindowClose();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void DesktopShell::onWindowClose()
{
    if (_trayReady)
        _window->hide();
    else
        _window->showMinimized();
    if (takeTrayHint(_trayReady, _notificationsReady, _trayHintShown)) {
        ShellNotice hint{QStringLiteral("tray-hint"),
                         QStringLiteral("Kestrava Help работает в фоне"),
                         QStringLiteral("Ответ поддержки придёт уведомлением. Открыть — значок "
                                        "у часов.")};
        startDetached(showNotice(std::move(hint)), QStringLiteral("подсказка трея"));
    }
}

void DesktopShell::onActiveChanged()
{
    // The signal also fires when the window loses focus, so the state is checked before the badge
    // is cleared.
    if (_window && _window->isVisible() && _window->isActive())
        setUnreadReplies(0);
}

void DesktopShell::show()
{
    if (!_window)
        return;
    // A reply may have lifted the window a moment ago with focus refused: it is wanted now.
    _window->setProperty("_q_showWithoutActivating", QVariant(false));
    _window->setFlag(Qt::WindowDoesNotAcceptFocus, false);
    bringToFront(_window);
    AppLog::info(tag, QStringLiteral("окно открыто по запросу"));
    emit openChatRequests();
}

void DesktopShell::requestCapture()
{
    // With no receiver the signal would be lost and the click would seem to do nothing, hence the
    // fallback to show.
    if (isSignalConnected(QMetaMethod::fromSignal(&DesktopShell::captureRequested))) {
        AppLog::info(tag, QStringLiteral("снимок экрана по запросу"));
        emit captureRequested();
        return;
    }
    AppLog::info(tag, QStringLiteral("снимок экрана: чат не открыт, показываем окно"));
    show();
}

void DesktopShell::quit()
{
    AppLog::info(tag, QStringLiteral("выход из меню трея"));
    try {
        // Thrown only to reach the warning below; the process still ends without a tray icon.
        if (!_tray)
            throw std::runtime_error("no tray icon");
        _tray->hide();
        // Lets the icon's removal be processed before the process ends, while leaving out user
        // input so that no further click is acted on.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    } catch (...) {
        AppLog::warn(tag,
                     QStringLiteral("значок в трее не убран: %1").arg(describeCurrentException()));
    }
    // At once, with nothing torn down: the store commits each write and the log flushes each
    // line, so there is nothing left to save, and no clean-up step can keep the process alive.
    // Only what would otherwise stay on disk is removed first.
    ExitSteps::run();
    std::_Exit(0);
}

QCoro::Task<> DesktopShell::notify(QString body, QString title)
{
    try {
        const bool visible = _window && _window->isVisible() &&
                             !_window->windowStates().testFlag(Qt::WindowMinimized);
        const bool focused = _window && _window->isActive();
        const NotifyPlan plan = planNotify(_trayReady, _notificationsReady, visible, focused);
        if (!plan.lift && !plan.notification)
            co_return;
        // Counted before the burst is looked at, so the badge counts every reply even though the
        // burst shares one notification.
        setUnreadReplies(_status.unreadReplies + 1);
        const bool first = _burst.add(ShellNotice{QStringLiteral("support"), title, body});
        if (first)
            _burstAge.start();
        if (plan.lift && first) {
            if (!popUpWithoutFocus(_window))
                AppLog::warn(tag, QStringLiteral("окно для показа ответа не найдено"));
            else
                requestAttention(_window);
        }
        // Each reply gives the burst a little longer, never beyond its longest.
        const auto left = std::chrono::milliseconds(
            std::max<qint64>(0, NoticeBurst::longest.count() - _burstAge.elapsed()));
        _burstSettled.start(std::min(NoticeBurst::settle, left));
    } catch (...) {
        AppLog::warn(tag,
                     QStringLiteral("уведомление не показано: %1").arg(describeCurrentException()));
    }
}

void DesktopShell::showBurst()
{
    if (!_burst.pending())
        return;
    // Taken before the checks below, so a burst that needs no notification is ended too and the
    // next reply can lift the window again.
    const ShellNotice notice = _burst.take();
    // The cashier may have opened the window while the burst settled: the chat shows it all.
    const bool visible =
        _window && _window->isVisible() && !_window->windowStates().testFlag(Qt::WindowMinimized);
    // A window that is visible but not focused still gets the notification: lifting it does not
    // prove that the cashier has read the reply.
    if (!_notificationsReady || (visible && _window->isActive()))
        return;
    startDetached(showNotice(notice), QStringLiteral("уведомление"));
}

// Takes the notice by value so that the coroutine owns it while suspended. _notifier must already
// exist, which _notificationsReady guarantees, as it is set only after a successful start.
QCoro::Task<> DesktopShell::showNotice(ShellNotice notice)
{
    QPointer<DesktopShell> self(this);
    try {
        co_await _notifier->show(std::move(notice));
    } catch (...) {
        if (self)
            AppLog::warn(
                tag, QStringLiteral("уведомление не показано: %1").arg(describeCurrentException()));
    }
}

void DesktopShell::setUnreadReplies(int count)
{
    if (_status.unreadReplies == count)
        return;
    // A negative count is stored as 0.
    _status.unreadReplies = std::max(0, count);
    updateTray();
}

void DesktopShell::setWaitingMessages(int count)
{
    if (_status.waitingMessages == count)
        return;
    _status.waitingMessages = std::max(0, count);
    updateTray();
}

void DesktopShell::setOffline(bool offline)
{
    if (_status.offline == offline)
        return;
    _status.offline = offline;
    updateTray();
}

QString DesktopShell::trayTooltip() const
{
    // The leading :: picks the free function; without it the name would find this member, which
    // takes no arguments.
    return ::trayTooltip(_status);
}

void DesktopShell::updateTray()
{
    // Without a tray the status is still kept, and setUpTray draws it once the icon exists. The
    // badge is put on the plain _icon each time, so an old number never stays underneath.
    if (_tray) {
        _tray->setIcon(iconWithBadge(_icon, _status.unreadReplies));
        _tray->setToolTip(trayTooltip());
    }
}
