/*
 * Turns the text printed by the Windows service query or by systemctl into one of the status words
 * of the header. Both functions work on text alone and start no process.
 */
#include "platform/AgentStatus.h"

#include <QHash>

namespace agent {

QString statusFromServiceQuery(const QString &output)
{
    // START_PENDING and STOP_PENDING contain neither word, so a service in transition falls
    // through to missing.
    if (output.contains(QLatin1String("RUNNING")))
        return running;
    if (output.contains(QLatin1String("STOPPED")))
        return stopped;
    return missing;
}

QString statusFromSystemdUnit(const QString &output)
{
    QHash<QString, QString> properties;
    for (const QString &line : output.split(u'\n')) {
        const qsizetype at = line.indexOf(u'=');
        // Splits at the first "=", so "ActiveState=active" gives at = 11; lines without a key are
        // skipped.
        if (at > 0)
            properties.insert(line.left(at).trimmed(), line.mid(at + 1).trimmed());
    }
    // Checked first, because systemd also reports a unit it cannot find as inactive. Empty output
    // ends here too.
    if (properties.value(QStringLiteral("LoadState")) != QLatin1String("loaded"))
        return missing;
    const QString active = properties.value(QStringLiteral("ActiveState"));
    if (active == QLatin1String("active"))
        return running;
    if (active == QLatin1String("inactive") || active == QLatin1String("failed"))
        return stopped;
    // Activating, deactivating, reloading: neither running nor stopped, as with the service query.
    return missing;
}

} // namespace agent
