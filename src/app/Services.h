#pragma once

#include <QString>
#include <QUrl>
#include <optional>

class AppContainer;

/// The composition root: which class serves each shared service, and the start-up steps that
/// belong to other areas. Start-up calls these in order; each one handles its own failures.
namespace Services {

/// What differs between the running application and a test of the whole composition.
struct Settings
{
    /// The API base; empty means the build's server address followed by "/api/v1".
    QUrl apiBase;
    /// The terminal folder; unset means the one chosen for this process.
    std::optional<QString> terminalDirectory;
    /// Multiplies request time-outs, the authorization polling period and the realtime timers.
    double timeScale = 1.0;
};

/// Registers the factory of every shared service.
void registerAll(AppContainer &container, const Settings &settings = {});
/// Adds the bundled root certificates to the process-wide TLS configuration.
void addTrustedRoots();
/// The shared terminal folder, when the platform has one.
std::optional<QString> terminalDirectory();
/// Window, tray and notifications.
void initDesktopShell();
/// The system-wide shortcut for a picture of the screen.
void grabCaptureShortcut();

} // namespace Services
