/*
 * Answers questions about the Linux system from environment variables, QSysInfo and the
 * application object. Nothing is cached, so a changed variable shows up in the next call. The
 * product version depends on an earlier step: the application version must be set before it is
 * asked for, or the call throws.
 */
#include "platform/OsInfo.h"

#include <QCoreApplication>
#include <QStandardPaths>
#include <QSysInfo>
#include <stdexcept>

namespace platform {

QString programDataDirectory()
{
    // An empty variable counts as unset and gives the fixed folder.
    const QString fromEnv = qEnvironmentVariable("ProgramData");
    return fromEnv.isEmpty() ? QStringLiteral("/var/lib") : fromEnv;
}

std::optional<QString> localAppDataDirectory()
{
    // The first non-empty variable wins. With only HOME=/home/a set, the result is
    // /home/a/.local/share; with none of the three there is no folder to return.
    const QString fromEnv = qEnvironmentVariable("LOCALAPPDATA");
    if (!fromEnv.isEmpty())
        return fromEnv;
    const QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    if (!dataHome.isEmpty())
        return dataHome;
    const QString home = qEnvironmentVariable("HOME");
    if (home.isEmpty())
        return std::nullopt;
    return home + QStringLiteral("/.local/share");
}

QString osVersionText()
{
    return QStringLiteral("linux %1, ядро %2")
        .arg(QSysInfo::prettyProductName(), QSysInfo::kernelVersion());
}

QString platformName()
{
    return QStringLiteral("linux");
}

QString executableProductVersion()
{
    // There is no version block in an ELF file: the host stamps its product version into the
    // application object before handing over.
    const QString version = QCoreApplication::applicationVersion();
    if (version.isEmpty())
        throw std::runtime_error("the host set no application version");
    return version;
}

} // namespace platform
