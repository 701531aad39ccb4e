#pragma once

/// What the cashier asked of the screen through the system: larger text, more contrast. One
/// implementation per OS.
namespace platform {

struct DisplayPreferences
{
    /// Text size relative to the normal one, between 1 and `maxTextScale`.
    double textScale = 1;
    /// The high-contrast palette instead of the normal one.
    bool highContrast = false;

    bool operator==(const DisplayPreferences &) const = default;
};

/// The largest text scale followed; Windows lets text grow to 225 %.
constexpr double maxTextScale = 2.25;

/// Read afresh at each call; never throws (an unreadable setting counts as not set).
DisplayPreferences displayPreferences();

} // namespace platform
