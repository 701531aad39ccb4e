#include "app/Services.h"

#include "core/AppContainer.h"
#include "features/auth/presentation/AuthController.h"
#include "features/chat/data/ChatDatabase.h"
#include "features/update/ClientUpdateController.h"

namespace Services {

void registerAll(AppContainer &container)
{
    container.provide<ClientUpdateController>(
        [](AppContainer &) { return std::make_unique<ClientUpdateController>(); });
    container.provide<ChatDatabase>(
        [](AppContainer &) { return std::make_unique<ChatDatabase>(); });
    container.provide<AuthController>(
        [](AppContainer &) { return std::make_unique<AuthController>(); });
}

void addTrustedRoots()
{
    // Filled in with the server access work.
}

std::optional<QString> terminalDirectory()
{
    // Filled in with the terminal configuration store.
    return std::nullopt;
}

void initDesktopShell()
{
    // Filled in with the desktop shell.
}

} // namespace Services
