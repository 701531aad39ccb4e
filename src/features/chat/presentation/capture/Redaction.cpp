/*
 * Makes the finished picture on a converted copy: marks are blacked out first, while their
 * coordinates still match the full picture, and the crop is cut last.
 */
#include "features/chat/presentation/capture/Redaction.h"

QImage redactedPicture(const QImage &source, const QList<QRect> &marks, std::optional<QRect> crop)
{
    // Opaque 32-bit pixels: black is written as such, with no alpha that a viewer could undo.
    QImage result = source.convertToFormat(QImage::Format_RGB32);
    const QRect whole = result.rect();
    for (const QRect &mark : marks) {
        const QRect area = mark.normalized() & whole;
        if (area.isEmpty())
            continue;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            auto *row = reinterpret_cast<QRgb *>(result.scanLine(y));
            // right() is the last column inside the area, so the end of the fill is one past it.
            std::fill(row + area.left(), row + area.right() + 1, qRgb(0, 0, 0));
        }
    }
    if (crop) {
        const QRect kept = crop->normalized() & whole;
        // A crop wholly outside the picture is ignored.
        if (!kept.isEmpty() && kept != whole)
            result = result.copy(kept);
    }
    return result;
}
