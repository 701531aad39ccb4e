/*
 * Answers questions about the Windows system from environment variables and from the Win32
 * helpers, whose standard strings are converted to QString here. The two folder lookups differ
 * when their variable is empty: the shared data folder has a fixed fallback, while the per-user
 * one returns none and leaves the choice to the caller.
 */
#include "platform/OsInfo.h"

#include "platform/windows/win32/OsVersionText.h"
#include "platform/windows/win32/VersionBlock.h"

namespace platform {

QString programDataDirectory()
{
    const QString fromEnv = qEnvironmentVariable("ProgramData");
    return fromEnv.isEmpty() ? QStringLiteral("C:\\ProgramData") : fromEnv;
}

std::optional<QString> localAppDataDirectory()
{
    const QString fromEnv = qEnvironmentVariable("LOCALAPPDATA");
    if (fromEnv.isEmpty())
        return std::nullopt;
    return fromEnv;
}

QString osVersionText()
{
    return QStringLiteral("windows ") +
           QString::fromStdString(kestrava::win32::currentOsVersionText());
}

QString platformName()
{
    return QStringLiteral("windows");
}

QString executableProductVersion()
{
    return QString::fromStdWString(kestrava::win32::moduleProductVersion()).trimmed();
}

} // namespace platform
