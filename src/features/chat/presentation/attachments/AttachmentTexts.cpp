#include "features/chat/presentation/attachments/AttachmentTexts.h"

#include <QRegularExpression>
#include <cmath>

namespace AttachmentTexts {

namespace {

/// A longer tail after the last dot is part of the name, not its type.
constexpr qsizetype maxExtension = 16;

} // namespace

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
        const double kib = std::max(double(bytes) / 1024.0, 1.0);
        return QString::number(qint64(std::round(kib))) + QStringLiteral(" КБ");
    }
    return QString::number(double(bytes) / double(mebibyte), 'f', 1) + QStringLiteral(" МБ");
}

QString lengthText(std::optional<qint64> seconds)
{
    if (!seconds)
        return QStringLiteral("видео");
    const qint64 total = std::max<qint64>(*seconds, 0);
    return QStringLiteral("%1:%2")
        .arg(total / 60, 2, 10, QLatin1Char('0'))
        .arg(total % 60, 2, 10, QLatin1Char('0'));
}

QString saveName(const QString &name)
{
    const qsizetype cut =
        std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    const QString base = name.mid(cut + 1);
    static const QString forbidden = QStringLiteral("<>:\"|?*");
    QString clean;
    clean.reserve(base.size());
    for (const QChar c : base) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || forbidden.contains(c))
            continue;
        // Invisible format characters: the bidirectional controls (U+202A–U+202E, U+2066–U+2069)
        // would show "счёт\u202Egpj.exe" as "счётexe.jpg", and the zero-width ones hide in a
        // name that looks like another.
        if (c.category() == QChar::Other_Format)
            continue;
        clean.append(c);
    }
    // Windows drops trailing dots and spaces, so "a.txt." would be saved as another name.
    clean = clean.trimmed();
    while (clean.endsWith(QLatin1Char('.')) || clean.endsWith(QLatin1Char(' ')))
        clean.chop(1);
    if (clean.isEmpty())
        return QStringLiteral("файл");

    // "CON", "nul.txt", "com1.log": Windows opens the device instead of a file of that name.
    static const QRegularExpression reserved(
        QStringLiteral("^(con|prn|aux|nul|com[1-9]|lpt[1-9])$"),
        QRegularExpression::CaseInsensitiveOption);
    const qsizetype dot = clean.indexOf(QLatin1Char('.'));
    if (reserved.match(clean.left(dot < 0 ? clean.size() : dot).trimmed()).hasMatch())
        clean.prepend(QLatin1Char('_'));

    // File systems take 255 bytes (ext4) or 255 UTF-16 units (NTFS) per name; the download also
    // needs room for its ".part" suffix. A long name loses the end of its stem, never its type.
    const qsizetype lastDot = clean.lastIndexOf(QLatin1Char('.'));
    const QString extension =
        lastDot > 0 && clean.size() - lastDot <= maxExtension ? clean.mid(lastDot) : QString();
    QString stem = clean.left(clean.size() - extension.size());
    while (!stem.isEmpty() && (stem + extension).toUtf8().size() > maxSaveNameBytes) {
        stem.chop(stem.size() >= 2 && stem.back().isLowSurrogate() ? 2 : 1);
    }
    stem = stem.trimmed();
    if (stem.isEmpty())
        return QStringLiteral("файл") + extension;
    return stem + extension;
}

bool isFetchableUrl(const QUrl &url)
{
    if (!url.isValid() || url.isRelative() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

} // namespace AttachmentTexts
