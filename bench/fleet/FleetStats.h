#pragma once

#include <QList>

/// The largest share of `times` (ms) that falls within any one second.
double peakSecondShare(QList<qint64> times);
/// How long after `start` the `share` of `total` events had happened (ms); −1 when they never
/// did.
qint64 timeToShare(QList<qint64> times, qint64 start, qsizetype total, double share);
