/*
 * Turns desk events into one published signal carrying a channel name, an event name and JSON
 * data. The channel helpers are static, so channel authorisation can compare against the same
 * names that publishing uses.
 */
#include "service/EventBus.h"

const QString EventBus::eventNamespace = QStringLiteral("Kestrava\\Events\\");

QString EventBus::terminalChannel(const QString &terminalId)
{
    return QStringLiteral("private-terminal.") + terminalId;
}

QString EventBus::ticketChannel(const QString &ticketId)
{
    return QStringLiteral("private-ticket.") + ticketId;
}

void EventBus::toTerminal(const QString &terminalId, const QString &name, const Json &payload)
{
    emit published(terminalChannel(terminalId), eventNamespace + name, payload);
}

void EventBus::toSettings(const Json &payload)
{
    emit published(QString::fromLatin1(settingsChannel), eventNamespace + "SettingsChanged",
                   payload);
}

// The event name goes out bare, without the namespace prefix that toTerminal and toSettings add.
void EventBus::typing(const QString &ticketId, const QString &name)
{
    Json data;
    data["name"] = name.toStdString();
    emit published(ticketChannel(ticketId), QStringLiteral("client-typing"), data);
}
