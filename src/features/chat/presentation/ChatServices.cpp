#include "features/chat/presentation/ChatServices.h"

#include "core/AppContainer.h"
#include "features/chat/presentation/AttachmentFiles.h"
#include "features/chat/presentation/ChatController.h"

ChatController *ChatServices::controller() const
{
    AppContainer *container = AppContainer::instance();
    return container ? &container->get<ChatController>() : nullptr;
}

AttachmentFiles *ChatServices::files() const
{
    AppContainer *container = AppContainer::instance();
    return container ? &container->get<AttachmentFiles>() : nullptr;
}
