/*
 * Shows notices as tray icon messages and passes clicks on them on as the notifier's own signal.
 * Starting only checks whether messages can be shown and records a reason when they cannot; the
 * tray icon belongs to someone else and may be absent.
 */
#include "platform/windows/TrayNotifier.h"

#include "platform/OsVersion.h"

#include <QSystemTrayIcon>
#include <stdexcept>

std::unique_ptr<DesktopNotifier> createDesktopNotifier(QSystemTrayIcon *tray)
{
    return std::make_unique<TrayNotifier>(tray);
}

TrayNotifier::TrayNotifier(QSystemTrayIcon *tray, QObject *parent)
    : DesktopNotifier(parent)
    , _tray(tray)
{
    if (_tray)
        connect(_tray, &QSystemTrayIcon::messageClicked, this, &DesktopNotifier::activated);
}

QCoro::Task<bool> TrayNotifier::start()
{
    // The system version is checked first, so on an old system the reason names that and not the
    // tray.
    if (!platform::windowsToastsSupported(platform::systemVersionText())) {
        _reason = QStringLiteral("до Windows 10");
        co_return false;
    }
    if (!_tray || !QSystemTrayIcon::supportsMessages()) {
        _reason = QStringLiteral("трей не показывает сообщений");
        co_return false;
    }
    co_return true;
}

QCoro::Task<> TrayNotifier::show(ShellNotice notice)
{
    // The QPointer turns null when the icon is destroyed, which can happen after a successful
    // start.
    if (!_tray)
        throw std::runtime_error("no tray icon");
    _tray->showMessage(notice.title, notice.body, QSystemTrayIcon::Information);
    co_return;
}
