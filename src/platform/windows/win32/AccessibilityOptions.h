#pragma once

namespace kestrava::win32 {

/// Settings > Accessibility > Text size ("Make text bigger"): 100 to 225; 100 when it was never
/// set or cannot be read.
unsigned textScalePercent();

/// Whether a high-contrast theme is on (SPI_GETHIGHCONTRAST).
bool highContrastOn();

} // namespace kestrava::win32
