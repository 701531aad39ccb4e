/*
 * Builds each phrase from its arguments alone and keeps nothing between calls. A message phrase is
 * put together in a fixed order, author, content, then time, and a message of the cashier's own
 * also gets the wording of its delivery state from `messageState`. An attachment phrase has its
 * own set of stored states, worded apart from those of messages.
 */
#include "features/chat/presentation/common/SpokenTexts.h"

#include <QStringList>

namespace SpokenTexts {

QString messageState(const QString &status)
{
    if (status == QLatin1String("queued") || status == QLatin1String("sending"))
        return QStringLiteral("ждёт отправки");
    if (status == QLatin1String("sent") || status == QLatin1String("delivered"))
        return QStringLiteral("отправлено");
    if (status == QLatin1String("read"))
        return QStringLiteral("прочитано");
    if (status == QLatin1String("failed"))
        return QStringLiteral("не отправлено");
    return {};
}

QString message(const QString &authorName, bool mine, const QString &body, const QString &timeText,
                const QString &status, bool deleted, int attachmentCount)
{
    // The own-message flag wins over any name given, and a name of blanks only counts as no name.
    const QString author = mine                             ? QStringLiteral("Вы")
                           : authorName.trimmed().isEmpty() ? QStringLiteral("Поддержка")
                                                            : authorName.trimmed();
    QStringList parts;
    // Deletion hides both the body and the attachment count, even when the caller still passes
    // them.
    if (deleted)
        parts << QStringLiteral("Сообщение удалено");
    else {
        // Line breaks would be read as pauses at odd places; one line reads as it was written.
        const QString text = body.simplified();
        // An empty body adds no part, so no stray comma appears: an own, read message with two
        // files and no text, timed 12:30, gives "Вы: вложений: 2. 12:30, прочитано".
        if (!text.isEmpty())
            parts << text;
        if (attachmentCount > 0)
            parts << QStringLiteral("вложений: %1").arg(attachmentCount);
    }
    QString spoken = author + QStringLiteral(": ") + parts.join(QStringLiteral(", "));
    // A text that ends its own sentence gets no second full stop.
    static const QString enders = QStringLiteral(".!?…");
    // The last character of the joined parts decides: "Готово!" is followed by a space and the
    // time, "Готово" by a full stop first.
    spoken += (!spoken.isEmpty() && enders.contains(spoken.back()) ? QStringLiteral(" ")
                                                                   : QStringLiteral(". ")) +
              timeText;
    if (mine) {
        // An unknown status gives an empty string, and the phrase then ends at the time with no
        // dangling comma.
        const QString state = messageState(status);
        if (!state.isEmpty())
            spoken += QStringLiteral(", ") + state;
    }
    return spoken;
}

QString attachment(const QString &kind, const QString &name, const QString &sizeText,
                   const QString &status, int progress)
{
    const QString what = kind == QLatin1String("image")   ? QStringLiteral("Картинка")
                         : kind == QLatin1String("video") ? QStringLiteral("Видео")
                                                          : QStringLiteral("Файл");
    QString spoken = what + QLatin1Char(' ') + name + QStringLiteral(", ") + sizeText;
    // Progress is spoken only while uploading; a status outside these four leaves the phrase
    // ending at the size.
    if (status == QLatin1String("pending"))
        spoken += QStringLiteral(", ждёт отправки");
    else if (status == QLatin1String("uploading"))
        spoken += QStringLiteral(", загружается, %1 %").arg(progress);
    else if (status == QLatin1String("failed"))
        spoken += QStringLiteral(", не загружен");
    else if (status == QLatin1String("deleted"))
        spoken += QStringLiteral(", удалён");
    return spoken;
}

} // namespace SpokenTexts
