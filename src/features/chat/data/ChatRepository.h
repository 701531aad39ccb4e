#pragma once

#include "AttachmentUploader.h"
#include "ChatDatabase.h"
#include "features/chat/domain/QuickMessage.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

class ApiClient;
class StorageClient;
struct ServerMessage;

/// The only code that moves chat data between the support server and the local store. Inbound:
/// binding the store to the signed-in terminal, incremental sync (new messages, the change feed,
/// tickets), older history, one ticket's thread, read receipts, pushed events and quick messages.
/// Outbound: the outbox of the cashier's messages and their files. It keeps no state in memory:
/// cursors and the outbox live in the store, so every operation can be interrupted by a crash and
/// picked up again. Every operation runs on the UI thread and raises the API client's
/// `RequestError`, a `DatabaseError` or a `ServerDataError` (a server object of the wrong shape).
class ChatRepository : public QObject
{
    Q_OBJECT

public:
    using Json = nlohmann::ordered_json;

    /// How long `cancelAttachment` waits before it delivers what is left of the message.
    static constexpr std::chrono::milliseconds cancelFlushDelay{1000};

    /// The three services must outlive the repository (the container owns all four).
    ChatRepository(ChatDatabase &database, ApiClient &api, StorageClient &storage,
                   QObject *parent = nullptr);

    /// Stores one decoded server message in its own savepoint: its attachments (keeping the
    /// cashier's local copy of a file it uploaded), staged rows dropped, a deleted message without
    /// attachments, and the server's row in place of the local one.
    static void storeMessage(ChatStore &store, const ServerMessage &message);

    // --- Inbound ---

    /// Makes the store hold `terminalId`'s conversation: a different (or no) recorded terminal
    /// empties it first. Also returns rows that a previous run left `sending` / `uploading` to
    /// `queued` / `pending`, so an interrupted delivery is attempted again.
    QCoro::Task<> bindTo(QString terminalId);
    /// New messages (one page after the highest stored sequence), the change feed, tickets.
    QCoro::Task<> sync();
    /// Tells the server the conversation was read up to the highest stored sequence number.
    QCoro::Task<> markRead();
    /// Pages older history in; answers whether more may remain.
    QCoro::Task<bool> loadOlder();
    /// Stores every message of one ticket.
    QCoro::Task<> loadTicket(QString ticketId);
    /// Applies one pushed event ("MessageCreated", "MessageUpdated", "MessageRead",
    /// "TicketCreated", "TicketStatusChanged", "AttachmentReady"); other names do nothing.
    QCoro::Task<> applyEvent(QString name, Json payload);
    /// Refreshes the stored quick message list. Never raises: a failure keeps the stored list.
    QCoro::Task<> syncQuickMessages();

    /// The stored quick messages, watched; an unreadable stored value reads as an empty list.
    WatchedQuery<std::vector<QuickMessage>> watchQuickMessages() const;
    /// Every message in feed order, watched.
    WatchedQuery<std::vector<LocalMessage>> watch() const;
    /// The newest `count` messages in feed order, read once (a quick first look at a long
    /// history while `watch` reads all of it).
    QFuture<std::vector<LocalMessage>> newest(int count) const;
    /// Every ticket, latest activity first, watched.
    WatchedQuery<std::vector<LocalTicket>> watchTickets() const;
    /// Every attachment in row order, watched.
    WatchedQuery<std::vector<LocalAttachment>> watchAttachments() const;

    // --- Outbox ---

    /// Stores a new outgoing message (`text` already trimmed; empty means no body), stages its
    /// files and delivers the outbox. A message whose files all failed to stage and that has no
    /// text is marked failed instead.
    QCoro::Task<> send(QString text, QStringList files = {},
                       std::optional<QString> quickCode = std::nullopt);
    /// Delivers every `queued` and `failed` message, oldest first, one after the other.
    QCoro::Task<> flushQueue();
    /// Withdraws an undelivered message ("local:" id) with its files; other ids are ignored.
    QCoro::Task<> discard(QString messageId);
    /// Withdraws one staged file; the rest of its message goes out `cancelFlushDelay` later (or
    /// the message goes too when nothing is left of it).
    QCoro::Task<> cancelAttachment(LocalAttachment attachment);

    /// Replaces `cancelFlushDelay` (tests shorten it).
    void setCancelFlushDelay(std::chrono::milliseconds delay) { _cancelFlushDelay = delay; }
    /// An uploader over the same services.
    AttachmentUploader uploader() const;

private:
    QCoro::Task<> _saveAll(Json messages);
    QCoro::Task<> _saveMessage(Json message);
    QCoro::Task<> _saveAttachment(QString messageId, Json attachment,
                                  std::optional<QString> localPath);
    QCoro::Task<> _saveTicket(Json ticket);
    QCoro::Task<> _syncChanges();
    QCoro::Task<> _syncTickets();
    QCoro::Task<> _applyChange(Json change);
    QCoro::Task<> _deliver(LocalMessage message);
    QCoro::Task<> _setStatus(QString messageId, MessageStatus status);
    QCoro::Task<> _delayedFlush();
    /// Raises when the repository or one of its services went away during a wait.
    static void stillHere(const QPointer<ChatRepository> &self);

    QPointer<ChatDatabase> _database;
    QPointer<ApiClient> _api;
    QPointer<StorageClient> _storage;
    std::chrono::milliseconds _cancelFlushDelay = cancelFlushDelay;
};
