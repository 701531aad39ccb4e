#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

/// Stands in for the desktop's notification server on a private session bus: owns
/// org.freedesktop.Notifications on a connection of its own, records every Notify call and can
/// click a notification (ActionInvoked) as a person would.
class NotificationRecorder : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Call
    {
        QString appName;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        uint id = 0;
    };

    /// Registers on the session bus; false when there is none.
    bool start(bool bodyMarkup);
    const QList<Call> &calls() const { return _calls; }
    /// A click on the notification's bubble.
    void click(uint id) { emit ActionInvoked(id, QStringLiteral("default")); }

public slots:
    QStringList GetCapabilities();
    uint Notify(const QString &appName, uint replacesId, const QString &appIcon,
                const QString &summary, const QString &body, const QStringList &actions,
                const QVariantMap &hints, int expireTimeout);
    void CloseNotification(uint id);
    QString GetServerInformation(QString &vendor, QString &version, QString &protocolVersion);

signals:
    void ActionInvoked(uint id, const QString &actionKey);
    void NotificationClosed(uint id, uint reason);
    void notified();

private:
    QDBusConnection _bus{QString()};
    QList<Call> _calls;
    bool _bodyMarkup = false;
    uint _next = 0;
};
