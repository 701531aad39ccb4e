#include "ChatServices.h"

#include "ChatController.h"
#include "core/AppContainer.h"

ChatController *ChatServices::controller() const
{
    AppContainer *container = AppContainer::instance();
    return container ? &container->get<ChatController>() : nullptr;
}
