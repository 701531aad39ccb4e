/*
 * Reads the clock in whole seconds and formats such values as UTC text.
 */
#include "core/Time.h"

#include <QDateTime>

namespace Time {

qint64 now()
{
    return QDateTime::currentSecsSinceEpoch();
}

QString iso(qint64 epochSeconds)
{
    return QDateTime::fromSecsSinceEpoch(epochSeconds, Qt::UTC).toString(Qt::ISODate);
}

} // namespace Time
