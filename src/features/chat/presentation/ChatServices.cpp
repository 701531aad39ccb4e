/*
 * Hands views the chat's screen controller and attachment files from the application container,
 * asked on each call; without a container the answer is null, which callers must expect.
 */
#include "features/chat/presentation/ChatServices.h"

#include "core/AppContainer.h"
#include "features/chat/presentation/ChatScreenController.h"
#include "features/chat/presentation/attachments/AttachmentFiles.h"

ChatScreenController *ChatServices::chat() const
{
    AppContainer *container = AppContainer::instance();
    return container ? &container->get<ChatScreenController>() : nullptr;
}

AttachmentFiles *ChatServices::files() const
{
    AppContainer *container = AppContainer::instance();
    return container ? &container->get<AttachmentFiles>() : nullptr;
}
