#pragma once

#include "platform/DesktopNotifier.h"

#include <QSet>

/// Notifications through the org.freedesktop.Notifications service of the session bus. Every call
/// is asynchronous: the UI thread never waits on the bus. The default action of our notifications
/// (a click on the bubble) emits `activated`.
class FreedesktopNotifier : public DesktopNotifier
{
    Q_OBJECT

public:
    explicit FreedesktopNotifier(QObject *parent = nullptr);

    QCoro::Task<bool> start() override;
    QString unavailableReason() const override { return _reason; }
    QCoro::Task<> show(ShellNotice notice) override;

private slots:
    void onActionInvoked(uint id, const QString &action);

private:
    QString _reason;
    bool _bodyMarkup = false;
    /// Ids the service gave our notifications, so that another program's clicks are ignored. Kept
    /// after a notification closes: a server may show it again from its history.
    QSet<uint> _ids;
};
