#pragma once

#include <QString>

/// The desk keeps whole epoch seconds; the wire carries ISO 8601 texts in UTC.
namespace Time {
qint64 now();
QString iso(qint64 epochSeconds);
} // namespace Time
