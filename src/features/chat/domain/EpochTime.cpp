#include "features/chat/domain/EpochTime.h"

#include <QHash>

namespace EpochTime {

qint64 toSeconds(const QDateTime &time)
{
    const qint64 ms = time.toMSecsSinceEpoch();
    return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
}

QDateTime localFromSeconds(qint64 seconds)
{
    // Qt's local-time conversion asks the C library, which re-reads the zone settings on every
    // call: a 10,000-row feed spent most of its time there. A zone's offset only changes on a
    // quarter hour, so one conversion per quarter hour is enough; the result shows local time.
    constexpr qint64 quarter = 15 * 60;
    thread_local QHash<qint64, int> offsets;
    const qint64 bucket = seconds >= 0 ? seconds / quarter : -((-seconds + quarter - 1) / quarter);
    auto it = offsets.constFind(bucket);
    if (it == offsets.cend()) {
        if (offsets.size() > 50000)
            offsets.clear();
        const int offset =
            QDateTime::fromSecsSinceEpoch(bucket * quarter, Qt::LocalTime).offsetFromUtc();
        it = offsets.insert(bucket, offset);
    }
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::OffsetFromUTC, *it);
}

} // namespace EpochTime
