#pragma once

#include <QString>
#include <optional>

/// Facts about the machine and the running executable, one implementation per OS.
namespace platform {

/// The machine-wide data folder: `ProgramData` when set, else C:\ProgramData or /var/lib.
QString programDataDirectory();
/// The per-user data folder: `LOCALAPPDATA` when set; else none on Windows, the XDG data home here.
std::optional<QString> localAppDataDirectory();
/// The system's own name and version text, prefixed with the platform's lower-case name
/// ("windows \"Windows 10 Pro\" 10.0 (Build 19045)", "linux Debian GNU/Linux 12 (bookworm) …").
QString osVersionText();
/// Short platform name as servers see it: "windows" or "linux".
QString platformName();
/// The product version of the running executable ("1.4.2+57"); throws when it cannot be read.
QString executableProductVersion();

} // namespace platform
