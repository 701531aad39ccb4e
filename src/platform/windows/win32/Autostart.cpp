/*
 * Reads, writes and removes one named value under the current user's Run key, and builds the
 * command line to store there. The registry is the only state, so each call sees what is stored at
 * that moment.
 */
#include "Autostart.h"

#include <windows.h>

namespace kestrava::win32 {

namespace {

constexpr wchar_t runKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

} // namespace

std::wstring autostartCommand(const std::wstring &executablePath)
{
    // The quotes keep a path with spaces in one piece: C:\My Apps\a.exe becomes "C:\My Apps\a.exe"
    // --hidden.
    return L"\"" + executablePath + L"\" --hidden";
}

std::optional<std::wstring> autostartEntry(const wchar_t *valueName)
{
    // The first call only asks for the size in bytes, the second fetches the text. If the value
    // has outgrown that size in between, the second call fails and the result is none.
    DWORD size = 0;
    if (RegGetValueW(HKEY_CURRENT_USER, runKey, valueName, RRF_RT_REG_SZ, nullptr, nullptr,
                     &size) != ERROR_SUCCESS)
        return std::nullopt;
    std::wstring value(size / sizeof(wchar_t), L'\0');
    if (RegGetValueW(HKEY_CURRENT_USER, runKey, valueName, RRF_RT_REG_SZ, nullptr, value.data(),
                     &size) != ERROR_SUCCESS)
        return std::nullopt;
    // The size counts the terminator: "ab" takes 6 bytes, so 3 units, and the loop below cuts it
    // to 2.
    value.resize(size / sizeof(wchar_t));
    while (!value.empty() && value.back() == L'\0')
        value.pop_back();
    return value;
}

bool setAutostart(const std::wstring &command, const wchar_t *valueName)
{
    // The registry wants bytes, including the terminating null.
    const DWORD bytes = DWORD((command.size() + 1) * sizeof(wchar_t));
    return RegSetKeyValueW(HKEY_CURRENT_USER, runKey, valueName, REG_SZ, command.c_str(), bytes) ==
           ERROR_SUCCESS;
}

bool removeAutostart(const wchar_t *valueName)
{
    const LSTATUS status = RegDeleteKeyValueW(HKEY_CURRENT_USER, runKey, valueName);
    return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
}

} // namespace kestrava::win32
