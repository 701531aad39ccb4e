/*
 * Drops whitespace and single-spaces the remaining characters: "40 71" becomes "4 0 7 1".
 */
#include "app/components/Speech.h"

#include <QStringList>

QString Speech::digits(const QString &code)
{
    QStringList out;
    for (const QChar c : code)
        if (!c.isSpace())
            out << QString(c);
    return out.join(QLatin1Char(' '));
}
