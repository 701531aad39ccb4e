/*
 * Answers the desktop notification calls on the session bus and keeps what each `Notify` carried,
 * so a test can inspect it. `start()` fixes the advertised capabilities and then exports the
 * object; after that the slots are driven by bus calls.
 */
#include "support/NotificationRecorder.h"

bool NotificationRecorder::start(bool bodyMarkup)
{
    _bodyMarkup = bodyMarkup;
    // A connection of its own, so the shell's calls really cross the bus.
    _bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                         QStringLiteral("notification-recorder"));
    if (!_bus.isConnected())
        return false;
    // The object is exported before the name is claimed, so whoever sees the name appear finds the
    // object there.
    return _bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                               QDBusConnection::ExportAllSlots |
                                   QDBusConnection::ExportAllSignals) &&
           _bus.registerService(QStringLiteral("org.freedesktop.Notifications"));
}

QStringList NotificationRecorder::GetCapabilities()
{
    QStringList capabilities{QStringLiteral("actions"), QStringLiteral("body")};
    if (_bodyMarkup)
        capabilities << QStringLiteral("body-markup");
    return capabilities;
}

uint NotificationRecorder::Notify(const QString &appName, uint, const QString &,
                                  const QString &summary, const QString &body,
                                  const QStringList &actions, const QVariantMap &hints, int)
{
    // Ids run 1, 2, 3 and so on, never reusing a replaced one. The call is stored before
    // `notified()`, so a listener already finds it in `calls()`.
    _calls.append({appName, summary, body, actions, hints, ++_next});
    emit notified();
    return _next;
}

void NotificationRecorder::CloseNotification(uint id)
{
    // Reason 3 is the specification's code for a notification closed by this very call.
    emit NotificationClosed(id, 3);
}

QString NotificationRecorder::GetServerInformation(QString &vendor, QString &version,
                                                   QString &protocolVersion)
{
    // Qt D-Bus sends the return value first, then the reference parameters as further results.
    vendor = QStringLiteral("kestrava-tests");
    version = QStringLiteral("1");
    protocolVersion = QStringLiteral("1.2");
    return QStringLiteral("recorder");
}
