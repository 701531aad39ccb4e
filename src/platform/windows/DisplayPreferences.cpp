/*
 * Reads the system's text size and contrast settings. A scale of 150 percent becomes 1.5, then is
 * clamped between 1.0 and `maxTextScale`.
 */
#include "platform/DisplayPreferences.h"

#include "platform/windows/win32/AccessibilityOptions.h"

#include <algorithm>

namespace platform {

DisplayPreferences displayPreferences()
{
    DisplayPreferences preferences;
    preferences.textScale =
        std::clamp(kestrava::win32::textScalePercent() / 100.0, 1.0, maxTextScale);
    preferences.highContrast = kestrava::win32::highContrastOn();
    return preferences;
}

} // namespace platform
