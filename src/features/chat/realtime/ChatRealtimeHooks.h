#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <functional>
#include <nlohmann/json.hpp>

/// What the realtime bridge asks of the rest of the application, handed in where the chat is
/// composed, so the bridge includes neither the sign-in nor the chat's other jobs. An empty
/// function does nothing.
class ChatRealtimeHooks : public QObject
{
    Q_OBJECT

public:
    using Step = std::function<QCoro::Task<>()>;
    using ApplyEvent = std::function<QCoro::Task<>(QString name, nlohmann::ordered_json data)>;

    using QObject::QObject;

    /// Applies a pushed chat event to the store.
    ApplyEvent applyEvent;
    /// Catches up after the application came back to the foreground: sync, then the outbox.
    Step catchUp;
    /// Re-reads the session (settings changed, terminal unpaired).
    Step refreshSession;
};
