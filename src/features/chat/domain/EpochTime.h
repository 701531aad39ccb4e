#pragma once

#include <QDateTime>

/// The store's time stamps: whole seconds since the epoch, shown as local time.
namespace EpochTime {

/// Whole seconds since the epoch, the fraction dropped (also before 1970).
qint64 toSeconds(const QDateTime &time);
/// The instant `seconds` after the epoch, carrying this computer's UTC offset at that instant, so
/// its date and time read as local time. Cached per quarter hour: cheap for long lists.
QDateTime localFromSeconds(qint64 seconds);

} // namespace EpochTime
