#include "platform/OsInfo.h"

#include <QCoreApplication>
#include <QSettings>
#include <QSysInfo>
#include <stdexcept>
#include <vector>
#include <windows.h>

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
    QSettings key(
        QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion"),
        QSettings::NativeFormat);
    const QString edition = key.value(QStringLiteral("ProductName")).toString();
    const QString build = key.value(QStringLiteral("CurrentBuildNumber")).toString();
    return QStringLiteral("windows \"%1\" %2 (Build %3)")
        .arg(edition, QSysInfo::kernelVersion().section(u'.', 0, 1), build);
}

QString platformName()
{
    return QStringLiteral("windows");
}

QString executableProductVersion()
{
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (length == 0 || length == MAX_PATH)
        throw std::runtime_error("GetModuleFileNameW failed");
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(path, &handle);
    if (size == 0)
        throw std::runtime_error("the executable has no version block");
    std::vector<char> block(size);
    if (!GetFileVersionInfoW(path, 0, size, block.data()))
        throw std::runtime_error("GetFileVersionInfoW failed");
    struct Translation
    {
        WORD language;
        WORD codePage;
    } *translations = nullptr;
    UINT translationsSize = 0;
    if (!VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation",
                        reinterpret_cast<void **>(&translations), &translationsSize) ||
        translationsSize < sizeof(Translation))
        throw std::runtime_error("the version block has no translation");
    wchar_t query[64];
    swprintf(query, 64, L"\\StringFileInfo\\%04x%04x\\ProductVersion", translations[0].language,
             translations[0].codePage);
    wchar_t *value = nullptr;
    UINT valueSize = 0;
    if (!VerQueryValueW(block.data(), query, reinterpret_cast<void **>(&value), &valueSize) ||
        valueSize == 0)
        throw std::runtime_error("the version block has no product version");
    return QString::fromWCharArray(value).trimmed();
}

} // namespace platform
