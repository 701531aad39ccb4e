/*
 * Turns attachment data into the kind, size and length texts of the interface, makes a file name
 * fit for saving and tells whether an address can be fetched. The functions keep no state, and odd
 * input gets a fallback instead of an error.
 */
#include "features/chat/presentation/AttachmentTexts.h"

#include <cmath>

namespace AttachmentTexts {

// The order decides: a failed image with a "local:" id is "failed", not "local" or "image".
QString tileKind(const QString &id, const QString &kind, const QString &status)
{
    if (status == QLatin1String("deleted") || status == QLatin1String("failed"))
        return status;
    if (id.startsWith(QLatin1String("local:")))
        return QStringLiteral("local");
    if (kind == QLatin1String("image") || kind == QLatin1String("video"))
        return kind;
    return QStringLiteral("document");
}

QString sizeText(qint64 bytes)
{
    constexpr qint64 mebibyte = 1024 * 1024;
    if (bytes < mebibyte) {
        // At least 1 is shown, even for 0 bytes; 1536 bytes give 1.5, rounded to 2.
        const double kib = std::max(double(bytes) / 1024.0, 1.0);
        return QString::number(qint64(std::round(kib))) + QStringLiteral(" КБ");
    }
    return QString::number(double(bytes) / double(mebibyte), 'f', 1) + QStringLiteral(" МБ");
}

QString lengthText(std::optional<qint64> seconds)
{
    if (!seconds)
        return QStringLiteral("видео");
    // Negative lengths count as 0. Minutes are not split into hours: 3725 seconds give 62:05.
    const qint64 total = std::max<qint64>(*seconds, 0);
    return QStringLiteral("%1:%2")
        .arg(total / 60, 2, 10, QLatin1Char('0'))
        .arg(total % 60, 2, 10, QLatin1Char('0'));
}

QString saveName(const QString &name)
{
    // With neither separator both searches give -1, so the whole name is kept.
    const qsizetype cut =
        std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    const QString base = name.mid(cut + 1);
    static const QString forbidden = QStringLiteral("<>:\"|?*");
    QString clean;
    clean.reserve(base.size());
    for (const QChar c : base) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || forbidden.contains(c))
            continue;
        clean.append(c);
    }
    clean = clean.trimmed();
    if (clean.isEmpty() || clean == QLatin1String(".") || clean == QLatin1String(".."))
        return QStringLiteral("файл");
    return clean;
}

bool isFetchableUrl(const QUrl &url)
{
    if (!url.isValid() || url.isRelative() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

} // namespace AttachmentTexts
