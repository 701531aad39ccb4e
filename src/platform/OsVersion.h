#pragma once

#include <QString>
#include <optional>

/// What the operating system's version text says, for toasts and the diagnostics screen.
namespace platform {

/// The build number of a Windows version text ("\"Windows 10 Pro\" 10.0 (Build 22631)"), or none.
std::optional<int> windowsBuild(const QString &osVersion);
/// Toasts exist from Windows 10 (build 10240); a text without a build counts as build 0.
bool windowsToastsSupported(const QString &osVersion);
/// "Windows 11 Pro · сборка 22631" for a Windows text (Windows 10 editions from build 22000 are
/// Windows 11); "Debian GNU/Linux 12 (bookworm) · ядро 6.1.0" for this platform's own text
/// ("{name}, ядро {kernel}"); any other text unchanged.
QString describeOperatingSystem(const QString &osVersion);
/// The system's own version text without the platform name in front of it.
QString systemVersionText();

} // namespace platform
