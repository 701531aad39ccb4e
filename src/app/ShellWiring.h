#pragma once

#include "features/chat/realtime/ChatRealtimeHooks.h"

class AppContainer;
class ApiClient;

/// How the desktop shell and the diagnostics screen meet the rest of the application.
namespace ShellWiring {

/// Start-up step 8: window, tray and notifications, waited for (it never throws).
void initDesktopShell();
/// How the realtime bridge shows support's replies: through the desktop shell.
ChatRealtimeHooks::Notify desktopNotify();
/// Notes the server's clock from every answer, for the diagnostics screen's clock check.
void watchServerClock(ApiClient &client);
/// Takes the system-wide shortcut for a picture of the screen (Ctrl+Alt+F12, else Ctrl+Shift+F12)
/// and routes it to the desktop shell. A refusal (another program or the system holds the keys)
/// is logged once and shown in the diagnostics; nothing else depends on it.
void grabCaptureShortcut();
/// Tells the diagnostics screen about the signed-in terminal and its push connection.
void provideDiagnostics(AppContainer &container);

} // namespace ShellWiring
