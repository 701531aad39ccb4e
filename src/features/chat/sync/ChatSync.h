#pragma once

#include "features/chat/api/ChatApi.h"
#include "features/chat/domain/LocalTicket.h"
#include "features/chat/domain/QuickMessage.h"
#include "features/chat/store/WatchedQuery.h"
#include "features/chat/sync/OlderPages.h"
#include "features/chat/sync/ServerSaver.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <vector>

class ApiClient;
class ChatDatabase;

/// The inbound side of the chat: binds the store to the signed-in terminal, brings it up to date
/// (new messages, the change feed, tickets), pages older history and one ticket's thread in,
/// reports what was read, keeps the quick message list, and hands the views their watched
/// queries. It keeps no state in memory: cursors live in the store. Every operation raises the
/// API client's `RequestError`, a `DatabaseError` or a `ServerDataError`.
class ChatSync : public QObject
{
    Q_OBJECT

public:
    /// Both services must outlive the object.
    ChatSync(ChatDatabase &database, ApiClient &api, QObject *parent = nullptr);

    /// Makes the store hold `terminalId`'s conversation: a different (or no) recorded terminal
    /// empties it first. Also returns rows that a previous run left `sending` / `uploading` to
    /// `queued` / `pending`, so an interrupted delivery is attempted again.
    QCoro::Task<> bindTo(QString terminalId);
    /// New messages (page after page from the end of what was fetched without a gap), the change
    /// feed, tickets.
    QCoro::Task<> sync();
    /// Tells the server the conversation was read up to the end of what was fetched without a
    /// gap.
    QCoro::Task<> markRead();
    /// Pages older history in; answers whether more may remain.
    QCoro::Task<bool> loadOlder();
    /// Stores every message of one ticket.
    QCoro::Task<> loadTicket(QString ticketId);
    /// Refreshes the stored quick message list. Never raises: a failure keeps the stored list.
    QCoro::Task<> syncQuickMessages();

    /// The stored quick messages, watched; an unreadable stored value reads as an empty list.
    WatchedQuery<std::vector<QuickMessage>> watchQuickMessages() const;
    /// How many messages wait to be sent, watched.
    WatchedQuery<int> watchWaitingToSend() const;
    /// Every ticket, latest activity first, watched.
    WatchedQuery<std::vector<LocalTicket>> watchTickets() const;

    /// A long absence is fetched page after page within one sync, up to this many pages (of 100
    /// messages); the rest follows at the next sync. The bound only stops a server whose pages
    /// never run out: a register that was switched off for a long weekend still gets its whole
    /// backlog in one go.
    static constexpr int defaultNewPageLimit = 500;
    void setNewPageLimit(int pages) { _newPageLimit = pages; }
    /// How long an older page asked for ahead may be taken (see `OlderPages`).
    void setOlderPageLifetime(std::chrono::milliseconds lifetime) { _older.setLifetime(lifetime); }

private:
    QCoro::Task<> _syncNewMessages();
    QCoro::Task<> _syncChanges();
    QCoro::Task<> _syncTickets();
    /// Raises when the object or one of its services went away during a wait.
    static void stillHere(const QPointer<ChatSync> &self);

    QPointer<ChatDatabase> _database;
    QPointer<ApiClient> _client;
    ChatApi _api;
    ServerSaver _saver;
    OlderPages _older;
    int _newPageLimit = defaultNewPageLimit;
};
