#pragma once

#include "features/auth/domain/Session.h"

#include <QString>
#include <optional>

/// When the off-hours notice shows.
namespace SupportHoursRule {

/// Minutes since midnight of "H:MM" (a bare "H" is whole hours; pieces after the minutes are
/// ignored), or nothing when the hours or minutes are not whole numbers. Counted in 64 bits: the
/// server's numbers may be as large as an int holds, and their minutes beyond it.
std::optional<qint64> minutesOf(const QString &text);
/// Whether `minuteOfDay` lies in the desk's hours: the start minute is inside, the end minute
/// outside, and a range that does not run forward (20:00–08:00, equal ends) has no working time.
/// Without hours, or with hours that cannot be read, it is always working time, so the notice
/// never shows on a guess.
bool isWorkingTime(const std::optional<Session::SupportHours> &hours, int minuteOfDay);

} // namespace SupportHoursRule
