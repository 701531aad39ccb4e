#pragma once

#include <QCoroTask>
#include <QImage>
#include <QList>
#include <QRect>
#include <QString>

/// One screen as it looked at the moment of the grab, at its full pixel resolution.
struct ScreenPicture
{
    /// The system's name of the screen ("HDMI-1", "\\.\DISPLAY1").
    QString name;
    /// Where it sits on the desktop, in the desktop's units.
    QRect geometry;
    QImage image;
};

/// Every screen at one moment; `current` is the one the cashier works on (the one under the
/// mouse pointer).
struct ScreenPictures
{
    QList<ScreenPicture> screens;
    qsizetype current = 0;
};

/// Grabs every screen. X11 and Windows are read directly; a Wayland session has no direct way,
/// so the desktop's screenshot portal takes the picture. The pictures stay in memory. Throws
/// `AppException` when no screen could be grabbed.
QCoro::Task<ScreenPictures> grabScreens();

/// The direct grab of every screen through the window system (X11, Windows), on the UI thread.
/// Throws `AppException` when no screen gave a picture.
ScreenPictures grabScreensDirectly();

/// Splits one picture of the whole desktop (what the portal gives) into its screens, by their
/// places on the desktop; a picture of another shape stays whole. `current` is the primary
/// screen, since the pointer's place is not known there.
ScreenPictures splitDesktopPicture(const QImage &desktop, const QList<ScreenPicture> &layout,
                                   qsizetype primary);
