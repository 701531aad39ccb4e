#pragma once

#include <QString>

/// What the tray icon tells at a glance.
struct TrayStatus
{
    /// Support replies that arrived since the cashier last looked at the chat.
    int unreadReplies = 0;
    /// The cashier's messages still waiting to be sent.
    int waitingMessages = 0;
    /// The push connection to the server is down.
    bool offline = false;

    friend bool operator==(const TrayStatus &, const TrayStatus &) = default;
};

/// The Russian form of a count: `one` for 1, 21, 101…; `few` for 2–4, 22–24…; `many` otherwise
/// (5–20, 11–14, 25…).
QString russianPlural(int count, const QString &one, const QString &few, const QString &many);

/// "Kestrava Help — поддержка", then " · 2 новых ответа", " · 1 сообщение ждёт отправки" and
/// " · нет связи" for what applies, in that order.
QString trayTooltip(const TrayStatus &status);
