/*
 * Builds a badged copy of the tray icon by painting the count onto a pixmap of each size the icon
 * offers, so that each size gets a badge in its own proportions.
 */
#include "platform/TrayBadge.h"

#include <QFont>
#include <QPainter>
#include <QPixmap>

namespace {

QPixmap badged(const QPixmap &source, const QString &text)
{
    // Painting detaches this copy, so the source pixmap keeps its look.
    QPixmap pixmap = source;
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QSizeF size = pixmap.deviceIndependentSize();
    // The disc covers most of the corner so the digit stays readable at 16 × 16.
    const qreal diameter = size.height() * 0.62;
    // "9+" needs a wider badge: at height 32 the diameter is 19.84 and the width about 26.8, and
    // the rounded ends turn it into a pill.
    const qreal width = text.size() > 1 ? diameter * 1.35 : diameter;
    const QRectF disc(size.width() - width, size.height() - diameter, width, diameter);
    painter.setPen(QPen(Qt::white, std::max<qreal>(1.0, size.height() / 24.0)));
    painter.setBrush(QColor(0xd3, 0x2f, 0x2f));
    painter.drawRoundedRect(disc, diameter / 2, diameter / 2);
    QFont font;
    font.setBold(true);
    // At height 16 the diameter is 9.92, which gives 7 pixels; smaller icons stay at that minimum.
    font.setPixelSize(std::max(7, int(diameter * 0.78)));
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(disc, Qt::AlignCenter, text);
    return pixmap;
}

} // namespace

QIcon iconWithBadge(const QIcon &base, int count)
{
    if (count <= 0)
        return base;
    const QString text = count > 9 ? QStringLiteral("9+") : QString::number(count);
    QIcon result;
    QList<QSize> sizes = base.availableSizes();
    // An icon may list no sizes; without these defaults the loop would add nothing and the result
    // would be empty.
    if (sizes.isEmpty())
        sizes = {QSize(16, 16), QSize(32, 32), QSize(64, 64)};
    for (const QSize &size : sizes)
        result.addPixmap(badged(base.pixmap(size), text));
    return result;
}
