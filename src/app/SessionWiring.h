#pragma once

#include "features/auth/SessionFlow.h"
#include "features/chat/realtime/ChatRealtimeHooks.h"

class AppContainer;

/// How what lives with the signed-in session meets the session flow: the push connection and the
/// tray's chat state come with a session and go with it, whichever screen is shown; the chat
/// screen, once it exists, shows the session of the moment.
namespace SessionWiring {

/// Opens and closes the push connection and the tray feed as `flow` signs in and out, and hands
/// the chat screen each session.
void join(AppContainer &container, SessionFlow &flow);
/// Where signing in binds the local chat store to the terminal; a store that cannot be opened
/// is reported as `LocalStoreError`.
SessionFlow::BindChatStore chatStoreBinding(AppContainer &container);
/// What the push connection reaches in `container`: the channel signatures of the API client,
/// the chat's store and catch-up, the session refresh and the desktop's notices. Creates the chat
/// repository, so that it outlives the connection when the container is disposed.
ChatRealtimeHooks realtimeHooks(AppContainer &container);

} // namespace SessionWiring
