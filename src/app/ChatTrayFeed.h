#pragma once

#include "core/realtime/RealtimeStatus.h"
#include "features/chat/store/WatchSubscription.h"

#include <QObject>
#include <QPointer>
#include <functional>

class ChatRepository;
class DesktopShell;

/// Tells the tray what the chat knows while a session is signed in, even with the window hidden
/// and the chat never opened: how many messages wait to be sent, and whether the push connection
/// is down (what the chat's banner shows). Without a session the tray says neither.
class ChatTrayFeed : public QObject
{
    Q_OBJECT

public:
    using RepositoryAccess = std::function<ChatRepository &()>;

    ChatTrayFeed(DesktopShell &shell, RepositoryAccess repository, QObject *parent = nullptr);
    ~ChatTrayFeed() override;

    /// A session is signed in: watch the store.
    void start();
    /// The session ended.
    void stop();
    void setRealtimeStatus(RealtimeStatus status);

private:
    void watchStore();
    void updateOffline();

    QPointer<DesktopShell> _shell;
    RepositoryAccess _repository;
    WatchSubscription _watch;
    RealtimeStatus _status = RealtimeStatus::offline;
    bool _live = false;
};
