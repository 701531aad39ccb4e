#include "platform/DisplayPreferences.h"

#include <QtGlobal>
#include <algorithm>

namespace platform {

// A Linux desktop has no one switch for either: GNOME's large text reaches Qt as the display's
// font DPI, which scales the whole window like Qt's scale factor. Ours are two environment
// settings, in the units Windows uses: KESTRAVA_TEXT_SCALE in percent (100 to 225) and
// KESTRAVA_HIGH_CONTRAST=1.
DisplayPreferences displayPreferences()
{
    DisplayPreferences preferences;
    bool ok = false;
    const int percent = qEnvironmentVariableIntValue("KESTRAVA_TEXT_SCALE", &ok);
    if (ok)
        preferences.textScale = std::clamp(percent / 100.0, 1.0, maxTextScale);
    preferences.highContrast = qEnvironmentVariableIntValue("KESTRAVA_HIGH_CONTRAST") == 1;
    return preferences;
}

} // namespace platform
