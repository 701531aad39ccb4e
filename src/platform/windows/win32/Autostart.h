#pragma once

#include <optional>
#include <string>

namespace kestrava::win32 {

/// The name of the client's value under the per-user Run key.
inline constexpr wchar_t autostartValueName[] = L"Kestrava Help";

/// The command Windows runs at sign-in: the program, quoted, started hidden in the tray.
std::wstring autostartCommand(const std::wstring &executablePath);

/// The command stored under the per-user Run key, none when there is none.
std::optional<std::wstring> autostartEntry(const wchar_t *valueName = autostartValueName);
bool setAutostart(const std::wstring &command, const wchar_t *valueName = autostartValueName);
/// True also when there was nothing to remove.
bool removeAutostart(const wchar_t *valueName = autostartValueName);

} // namespace kestrava::win32
