/*
 * Turns the screens into separate pictures, either by grabbing each through Qt or by cutting one
 * picture of the whole desktop along the screens' geometries. Both ways fill the same
 * `ScreenPictures`, with `current` an index into its list, and both throw the same error when
 * there is no picture to give.
 */
#include "platform/ScreenGrab.h"

#include "core/AppException.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <algorithm>

namespace {

AppException nothingGrabbed()
{
    return AppException(AppErrorKind::unknown, QStringLiteral("Не удалось сделать снимок экрана"));
}

} // namespace

ScreenPictures grabScreensDirectly()
{
    ScreenPictures pictures;
    const QList<QScreen *> screens = QGuiApplication::screens();
    // No screen is found when the pointer lies in a gap, such as beside a shorter neighbour.
    QScreen *underPointer = QGuiApplication::screenAt(QCursor::pos());
    if (!underPointer)
        underPointer = QGuiApplication::primaryScreen();
    for (QScreen *screen : screens) {
        // Window 0 is the whole screen; the picture comes in device pixels.
        QImage image = screen->grabWindow(0).toImage();
        if (image.isNull())
            continue;
        image.setDevicePixelRatio(1);
        // Set before the append, so the size is the index this picture is about to get; screens
        // skipped above leave no hole in the count.
        if (screen == underPointer)
            pictures.current = pictures.screens.size();
        pictures.screens.append(ScreenPicture{screen->name(), screen->geometry(), image});
    }
    if (pictures.screens.isEmpty())
        throw nothingGrabbed();
    return pictures;
}

ScreenPictures splitDesktopPicture(const QImage &desktop, const QList<ScreenPicture> &layout,
                                   qsizetype primary)
{
    ScreenPictures pictures;
    if (desktop.isNull())
        throw nothingGrabbed();
    QRect whole;
    for (const ScreenPicture &screen : layout)
        whole |= screen.geometry;
    // The portal answers in device pixels; the layout is in the desktop's units.
    const double scale = whole.width() > 0 ? double(desktop.width()) / whole.width() : 0;
    // The scale comes from the width, and the height must agree with it to within a pixel. Two
    // 1920×1080 screens side by side fit a 5760×1620 picture: 5760 / 3840 = 1.5 and 1080 × 1.5 =
    // 1620.
    const bool fits =
        layout.size() > 1 && scale > 0 && qAbs(whole.height() * scale - desktop.height()) < 1.0;
    if (!fits) {
        pictures.screens.append(ScreenPicture{layout.size() == 1 ? layout.first().name : QString(),
                                              desktop.rect(), desktop});
        return pictures;
    }
    for (const ScreenPicture &screen : layout) {
        // Screens left of or above the primary have negative coordinates; the shift makes the
        // layout start at 0,0 like the picture.
        const QRect place = screen.geometry.translated(-whole.topLeft());
        const int left = qRound(place.x() * scale);
        const int top = qRound(place.y() * scale);
        // Both edges are rounded and the size is their difference, so neighbours share an edge
        // without a gap or an overlap.
        const QRect pixels(left, top, qRound((place.x() + place.width()) * scale) - left,
                           qRound((place.y() + place.height()) * scale) - top);
        pictures.screens.append(
            ScreenPicture{screen.name, screen.geometry, desktop.copy(pixels & desktop.rect())});
    }
    pictures.current = std::clamp<qsizetype>(primary, 0, pictures.screens.size() - 1);
    return pictures;
}
