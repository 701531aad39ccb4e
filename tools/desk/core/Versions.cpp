/*
 * Compares dotted version texts number by number, most significant part first.
 */
#include "core/Versions.h"

#include <QStringList>

namespace {

int component(const QStringList &parts, int index)
{
    // Missing parts count as 0, so "1.2" equals "1.2.0".
    if (index >= parts.size())
        return 0;
    bool ok = false;
    const int value = parts[index].trimmed().toInt(&ok);
    return ok ? value : 0;
}

QStringList parts(const QString &version)
{
    return version.section(QLatin1Char('+'), 0, 0).split(QLatin1Char('.'));
}

} // namespace

bool isVersionBelow(const QString &current, const QString &minimum)
{
    const QStringList a = parts(current);
    const QStringList b = parts(minimum);
    for (int i = 0; i < 3; ++i) {
        const int x = component(a, i);
        const int y = component(b, i);
        // The first difference decides: "1.9.3" is below "1.10.0" because 9 < 10, and the third
        // part is never looked at.
        if (x != y)
            return x < y;
    }
    return false;
}
