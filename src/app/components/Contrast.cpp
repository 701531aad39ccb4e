/*
 * Computes the WCAG contrast ratio of a text color on a background: translucent text is first
 * blended into the background, then the luminances of the two are compared.
 */
#include "app/components/Contrast.h"

#include <algorithm>
#include <cmath>

namespace Contrast {

namespace {

double linear(double channel)
{
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

} // namespace

// The result is opaque, and the alpha of `under` is ignored.
QColor composite(const QColor &top, const QColor &under)
{
    const double a = top.alphaF();
    const auto mix = [a](double over, double below) { return over * a + below * (1 - a); };
    return QColor::fromRgbF(float(mix(top.redF(), under.redF())),
                            float(mix(top.greenF(), under.greenF())),
                            float(mix(top.blueF(), under.blueF())));
}

double luminance(const QColor &color)
{
    return 0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) +
           0.0722 * linear(color.blueF());
}

double ratio(const QColor &text, const QColor &background)
{
    const double a = luminance(composite(text, background));
    const double b = luminance(background);
    // Opaque black on white gives 1.05 / 0.05 = 21, equal colors give 1.
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

} // namespace Contrast
