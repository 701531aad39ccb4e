#pragma once

#include "platform/DesktopNotifier.h"
#include "platform/NoticeBurst.h"
#include "platform/TrayStatus.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QTimer>
#include <QWindow>
#include <functional>
#include <memory>

class QMenu;
class QSystemTrayIcon;

/// The client as a resident desktop companion: the one main window that hides instead of closing,
/// the tray icon with its menu and badge, desktop notifications for support replies, and lifting
/// the window without taking the keyboard away from the program the cashier is typing in.
///
/// `init` (or its two halves, the window's before the window exists and the tray's once the first
/// screen is drawn) runs once at start-up; `attachWindow` hands the window over once it has been
/// made. Nothing here throws to its callers: failures are logged (tag "shell") and leave the
/// shell in a reduced mode.
class DesktopShell : public QObject
{
    Q_OBJECT

public:
    using NotifierFactory = std::function<std::unique_ptr<DesktopNotifier>(QSystemTrayIcon *)>;

    static constexpr QSize windowSize{1024, 720};

    /// The process's one shell, created on first use and owned by the application object.
    static DesktopShell &instance();

    /// A shell of its own (tests); `notifiers` defaults to the platform's notification service.
    explicit DesktopShell(NotifierFactory notifiers = {}, QObject *parent = nullptr);
    ~DesktopShell() override;

    /// Window options, close interception, the tray icon and menu, then notifications, in that
    /// order; a failure skips the rest. The same as `initWindowHandling` followed, when it
    /// succeeded, by `initTray`.
    QCoro::Task<> init();
    /// The window part of `init`: window options and close interception. False when it failed
    /// (logged); the tray must then stay off.
    bool initWindowHandling();
    /// The rest of `init`: the tray icon and menu, then notifications. Building the menu (a
    /// widget, with its style) and asking the notification service take a good part of the
    /// start-up, so start-up runs this once the first screen is drawn.
    QCoro::Task<> initTray();
    /// Takes the main window: applies its size, minimum size, title and a position centred on the
    /// screen under the mouse, and intercepts its close button.
    void attachWindow(QWindow *window);
    QWindow *window() const { return _window; }

    /// Restores, shows and focuses the window, then emits `openChatRequests`.
    void show();
    /// Removes the tray icon and ends the process at once with exit code 0.
    void quit();
    /// The cashier asked for a picture of the screen (the tray menu, the system-wide shortcut):
    /// `captureRequested` goes to the chat, which takes it; with no chat to take it (not signed
    /// in) the window is shown instead.
    void requestCapture();
    /// Tells the cashier that support wrote: nothing while the window is visible and focused;
    /// otherwise the window comes up without focus and a notification shows `title` and `body`.
    /// Replies in a burst (`NoticeBurst`) lift the window once and share one notification that
    /// says how many came; it shows when the burst has settled.
    QCoro::Task<> notify(QString body, QString title);

    /// Tray badge and tooltip. Replies shown through `notify` count themselves; the count drops to
    /// zero when the window is shown and focused.
    void setUnreadReplies(int count);
    void setWaitingMessages(int count);
    void setOffline(bool offline);
    const TrayStatus &trayStatus() const { return _status; }
    QString trayTooltip() const;

    bool trayReady() const { return _trayReady; }
    bool notificationsReady() const { return _notificationsReady; }
    bool trayHintShown() const { return _trayHintShown; }

signals:
    /// The window was brought up by the tray, a notification or a second start of the program.
    void openChatRequests();
    /// A picture of the screen for support was asked for; see `requestCapture`.
    void captureRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applyWindowParameters();
    void setUpTray();
    void onWindowClose();
    void onActiveChanged();
    void updateTray();
    QCoro::Task<> showNotice(ShellNotice notice);
    /// Shows the notification of the burst that has settled.
    void showBurst();

    NotifierFactory _notifiers;
    QPointer<QWindow> _window;
    std::unique_ptr<QMenu> _menu;
    std::unique_ptr<QSystemTrayIcon> _tray;
    std::unique_ptr<DesktopNotifier> _notifier;
    QIcon _icon;
    TrayStatus _status;
    NoticeBurst _burst;
    QTimer _burstSettled;
    QElapsedTimer _burstAge;
    bool _closeIntercepted = false;
    bool _trayReady = false;
    bool _notificationsReady = false;
    bool _trayHintShown = false;
    bool _shownLogged = false;
};
