#pragma once

#include "platform/DesktopNotifier.h"

#include <QPointer>

class QSystemTrayIcon;

/// Toasts through the tray icon's notification path. The host registers the AppUserModelID
/// "Kestrava.Help", so the toasts carry the application's name; a click on one emits `activated`.
class TrayNotifier : public DesktopNotifier
{
    Q_OBJECT

public:
    explicit TrayNotifier(QSystemTrayIcon *tray, QObject *parent = nullptr);

    QCoro::Task<bool> start() override;
    QString unavailableReason() const override { return _reason; }
    QCoro::Task<> show(ShellNotice notice) override;

private:
    QPointer<QSystemTrayIcon> _tray;
    QString _reason;
};
