#pragma once

#include <QColor>

/// Colour contrast as the accessibility guidelines measure it, so the theme's text colours can be
/// checked against the backgrounds they are drawn on.
namespace Contrast {

/// `top` drawn over the opaque `under`: a translucent fill as the eye sees it.
QColor composite(const QColor &top, const QColor &under);
/// Relative luminance of an opaque colour, 0 (black) to 1 (white), from its sRGB channels.
double luminance(const QColor &color);
/// The contrast ratio of `text` (translucent text composited first) on the opaque `background`,
/// from 1 to 21; the order of the two does not matter beyond that.
double ratio(const QColor &text, const QColor &background);

/// What normal text needs (4.5:1) and what large text, 18 pt or 14 pt bold, needs (3:1).
constexpr double bodyMinimum = 4.5;
constexpr double largeMinimum = 3.0;

} // namespace Contrast
