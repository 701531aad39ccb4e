#pragma once

#include <QString>
#include <optional>

class AppContainer;

/// The composition root: which class serves each shared service, and the start-up steps that
/// belong to other areas. Start-up calls these in order; each one handles its own failures.
namespace Services {

/// Registers the factory of every shared service.
void registerAll(AppContainer &container);
/// Adds the bundled root certificates to the process-wide TLS configuration.
void addTrustedRoots();
/// The shared terminal folder, when the platform has one.
std::optional<QString> terminalDirectory();
/// Window, tray and notifications.
void initDesktopShell();

} // namespace Services
