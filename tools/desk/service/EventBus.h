#pragma once

#include <QObject>
#include <QString>
#include <nlohmann/json.hpp>

/// Where the desk's state changes are announced: the realtime hub delivers them to sockets, the
/// scripted agent listens for the cashier's actions.
class EventBus : public QObject
{
    Q_OBJECT
public:
    using Json = nlohmann::ordered_json;

    /// Namespace of the pushed chat event names ("Kestrava\Events\MessageCreated").
    static const QString eventNamespace;

    static QString terminalChannel(const QString &terminalId);
    static QString ticketChannel(const QString &ticketId);
    static constexpr const char *settingsChannel = "settings";

    /// A chat event on the terminal's private channel.
    void toTerminal(const QString &terminalId, const QString &name, const Json &payload);
    void toSettings(const Json &payload);
    /// A typing notice from support on the ticket's channel.
    void typing(const QString &ticketId, const QString &name);

signals:
    void published(const QString &channel, const QString &event,
                   const nlohmann::ordered_json &data);
    void pairingRegistered(const QString &code);
    void terminalBound(const QString &terminalId);
    void terminalMessagePosted(const QString &terminalId, const QString &messageId);
};
