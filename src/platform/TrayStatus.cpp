/*
 * Composes the tray tooltip from the status, adding a part only for what applies and choosing the
 * Russian word form for each count.
 */
#include "platform/TrayStatus.h"

QString russianPlural(int count, const QString &one, const QString &few, const QString &many)
{
    // The last two digits decide the form, and the sign is ignored.
    const int lastTwo = std::abs(count) % 100;
    const int last = lastTwo % 10;
    // Tested before the last digit, because 11 to 14 break its rule: 111 takes `many` although it
    // ends in 1, while 121 takes `one`.
    if (lastTwo >= 11 && lastTwo <= 14)
        return many;
    if (last == 1)
        return one;
    if (last >= 2 && last <= 4)
        return few;
    return many;
}

QString trayTooltip(const TrayStatus &status)
{
    QString text = QStringLiteral("Kestrava Help — поддержка");
    // Zero adds no part, so an idle, connected client shows the title alone.
    if (status.unreadReplies > 0) {
        text += QStringLiteral(" · %1 ").arg(status.unreadReplies) +
                russianPlural(status.unreadReplies, QStringLiteral("новый ответ"),
                              QStringLiteral("новых ответа"), QStringLiteral("новых ответов"));
    }
    if (status.waitingMessages > 0) {
        text += QStringLiteral(" · %1 ").arg(status.waitingMessages) +
                russianPlural(status.waitingMessages, QStringLiteral("сообщение ждёт отправки"),
                              QStringLiteral("сообщения ждут отправки"),
                              QStringLiteral("сообщений ждут отправки"));
    }
    if (status.offline)
        text += QStringLiteral(" · нет связи");
    return text;
}
