#pragma once

#include "features/chat/realtime/ChatRealtime.h"

#include <QObject>
#include <memory>
#include <unordered_map>

/// Hands out the realtime bridge of a session: one per (terminal id, realtime key, realtime path),
/// created on first demand and kept while someone holds a handle to it. When the last handle goes,
/// the bridge is disposed and its connection closed for good; a later demand makes a new one. A
/// refreshed session that differs only in other fields gets the same bridge.
class ChatRealtimeRegistry : public QObject
{
    Q_OBJECT

public:
    ChatRealtimeRegistry(AppContainer &container, ChatRealtime::Options options = {},
                         QObject *parent = nullptr);
    /// Disposes the bridges still held; their handles stay valid but inert.
    ~ChatRealtimeRegistry() override;

    /// The bridge of `session`; it lives at least as long as the handle.
    std::shared_ptr<ChatRealtime> connectionFor(const Session &session);
    /// The bridge of `session` if one is held now, without keeping it (diagnostics).
    ChatRealtime *peek(const Session &session) const;
    /// How many bridges are held now.
    int liveCount() const;

    /// Replaces how new bridges show replies on the desktop.
    void setNotify(ChatRealtime::NotifyFunction notify) { _options.notify = std::move(notify); }

private:
    AppContainer &_container;
    ChatRealtime::Options _options;
    std::unordered_map<Session, std::weak_ptr<ChatRealtime>> _bridges;
};
