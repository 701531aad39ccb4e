#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <memory>

class QSystemTrayIcon;

/// One desktop notification: a title and a text. `tag` tells notifications apart ("support" for
/// replies, "tray-hint" for the hint); a later one of the same tag may replace an earlier one where
/// the system groups them.
struct ShellNotice
{
    QString tag;
    QString title;
    QString body;
};

/// The system's notification service, one implementation per OS. Activating (clicking) one of our
/// notifications emits `activated`.
class DesktopNotifier : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    /// Connects to the service; true when notifications can be shown. Never throws.
    virtual QCoro::Task<bool> start() = 0;
    /// Why `start` answered false, for the log.
    virtual QString unavailableReason() const = 0;
    /// Shows one notification; throws when the service refuses it.
    virtual QCoro::Task<> show(ShellNotice notice) = 0;

signals:
    void activated();
};

/// The notifier of this platform. `tray` is the tray icon when there is one (Windows shows its
/// notifications through it), else null.
std::unique_ptr<DesktopNotifier> createDesktopNotifier(QSystemTrayIcon *tray);
