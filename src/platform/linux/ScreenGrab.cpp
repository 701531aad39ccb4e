/*
 * Captures the screens directly, or on Wayland takes one portal picture and splits it by the
 * screens' layout.
 */
#include "platform/ScreenGrab.h"

#include "platform/linux/PortalScreenshot.h"

#include <QGuiApplication>
#include <QScreen>

QCoro::Task<ScreenPictures> grabScreens()
{
    // Wayland gives no program the screen's pixels; its desktop's portal does.
    if (QGuiApplication::platformName() != QLatin1String("wayland"))
        co_return grabScreensDirectly();
    QList<ScreenPicture> layout;
    qsizetype primary = 0;
    for (QScreen *screen : QGuiApplication::screens()) {
        // The size before the append is the index this screen is about to get, so `primary` points
        // into `layout`.
        if (screen == QGuiApplication::primaryScreen())
            primary = layout.size();
        layout.append(ScreenPicture{screen->name(), screen->geometry(), QImage()});
    }
    const QImage desktop = co_await PortalScreenshot::take();
    co_return splitDesktopPicture(desktop, layout, primary);
}
