/*
 * Hands the capture straight to `grabScreensDirectly`, without waiting on anything.
 */
#include "platform/ScreenGrab.h"

QCoro::Task<ScreenPictures> grabScreens()
{
    co_return grabScreensDirectly();
}
