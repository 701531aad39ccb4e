#pragma once

#include "core/realtime/RealtimeSocket.h"
#include "features/chat/api/PushedEvent.h"

#include <QCoroTask>
#include <QString>
#include <functional>

/// What the realtime bridge asks of the rest of the application, handed in where the chat is
/// composed, so the bridge includes neither the sign-in, the desktop shell nor the chat's other
/// jobs. An empty function does nothing (an empty `authorize` refuses every private channel).
struct ChatRealtimeHooks
{
    using Step = std::function<QCoro::Task<>()>;
    using ApplyEvent = std::function<QCoro::Task<>(Pushed::Event event)>;
    /// Shows the cashier a reply: body, then title.
    using Notify = std::function<QCoro::Task<>(QString body, QString title)>;

    /// The server's signature for a private channel (socket id, channel name).
    RealtimeSocket::AuthorizeFunction authorize;
    /// Applies a pushed chat event to the store.
    ApplyEvent applyEvent;
    /// Catches up with the server: sync, then the outbox.
    Step catchUp;
    /// Sends what waits in the outbox. Run at once on a reconnection, whose catch-up may wait
    /// its turn among the fleet's: the cashier's message does not.
    Step flushQueue;
    /// Re-reads the session (settings changed, terminal unpaired).
    Step refreshSession;
    /// Shows a reply from support on the desktop.
    Notify notify;
};
