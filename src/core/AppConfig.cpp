/*
 * Holds the version parts and formats them; both static fields can be replaced at run time, so the
 * texts are built at each call.
 */
#include "core/AppConfig.h"

QString AppConfig::version = QStringLiteral(KESTRAVA_VERSION);
QString AppConfig::buildNumber = QString();

QString AppConfig::versionWithBuild()
{
    return buildNumber.isEmpty() ? version : version + u'+' + buildNumber;
}

QString AppConfig::fullVersion()
{
    return buildNumber.isEmpty() ? version : QStringLiteral("%1 (%2)").arg(version, buildNumber);
}

QString AppConfig::serverUrl()
{
    return QStringLiteral(KESTRAVA_SERVER_URL);
}

void AppConfig::setFromProductVersion(const QString &productVersion)
{
    // The first plus divides: "1.4.2+57+x" gives build "57+x", and without a plus the old build
    // number is cleared.
    const qsizetype plus = productVersion.indexOf(u'+');
    version = plus < 0 ? productVersion : productVersion.left(plus);
    buildNumber = plus < 0 ? QString() : productVersion.mid(plus + 1);
}
