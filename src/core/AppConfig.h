#pragma once

#include <QString>

/// Process-wide version and server address. `version` and `buildNumber` start from the build's
/// own values and are replaced at start-up by what the executable's version block says.
class AppConfig
{
public:
    static QString version;
    static QString buildNumber;

    /// Machine form: "1.4.2+57", or the bare version without a build number.
    static QString versionWithBuild();
    /// Human form: "1.4.2 (57)", or the bare version without a build number.
    static QString fullVersion();
    /// Base address of the support server: scheme, host, optional port, no trailing slash.
    static QString serverUrl();

    /// Splits a product version text such as "1.4.2+57" into version and build number.
    static void setFromProductVersion(const QString &productVersion);
};
