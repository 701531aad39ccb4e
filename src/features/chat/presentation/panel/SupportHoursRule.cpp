/*
 * Parses the two ends of a support range into minutes and tests whether a minute of the day falls
 * between them.
 */
#include "features/chat/presentation/panel/SupportHoursRule.h"

#include <QStringList>

namespace SupportHoursRule {

std::optional<qint64> minutesOf(const QString &text)
{
    // split returns at least one piece even for empty text, so at(0) is valid; an empty piece then
    // fails toInt.
    const QStringList pieces = text.split(QLatin1Char(':'));
    bool ok = false;
    const int hours = pieces.at(0).trimmed().toInt(&ok);
    if (!ok)
        return std::nullopt;
    int minutes = 0;
    if (pieces.size() > 1) {
        minutes = pieces.at(1).trimmed().toInt(&ok);
        if (!ok)
            return std::nullopt;
    }
    // "9:30" gives 9 * 60 + 30 = 570.
    return qint64(hours) * 60 + minutes;
}

bool isWorkingTime(const std::optional<Session::SupportHours> &hours, int minuteOfDay)
{
    if (!hours)
        return true;
    const std::optional<qint64> from = minutesOf(hours->from);
    const std::optional<qint64> to = minutesOf(hours->to);
    if (!from || !to)
        return true;
    return *from <= minuteOfDay && minuteOfDay < *to;
}

} // namespace SupportHoursRule
