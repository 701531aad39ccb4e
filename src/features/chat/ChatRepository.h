#pragma once

#include "features/chat/outbox/ChatOutbox.h"
#include "features/chat/realtime/ChatEvents.h"
#include "features/chat/sync/ChatSync.h"

#include <QObject>

/// The chat's jobs over one store, composed: `ChatSync` (inbound), `ChatOutbox` (outbound) and
/// `ChatEvents` (pushed events). Callers that need several of them hold this one object; each
/// operation forwards to the job that owns it.
class ChatRepository : public QObject
{
    Q_OBJECT

public:
    using Json = nlohmann::ordered_json;

    /// The three services must outlive the repository (the container owns all four).
    ChatRepository(ChatDatabase &database, ApiClient &api, StorageClient &storage,
                   QObject *parent = nullptr);

    /// The store itself, for views that read only the rows they show.
    ChatDatabase &database() { return _database; }
    ChatSync &inbound() { return _sync; }
    ChatOutbox &outbox() { return _outbox; }
    ChatEvents &events() { return _events; }

    // --- Inbound (ChatSync) ---
    /// Binds the store to the terminal, then prepares again the files of messages an earlier run
    /// left half staged (see `ChatOutbox::resumeStaging`) and clears the temporary files it left
    /// behind (`ChatOutbox::clearStaleCopies`).
    QCoro::Task<> bindTo(QString terminalId);
    QCoro::Task<> sync() { return _sync.sync(); }
    QCoro::Task<> markRead() { return _sync.markRead(); }
    QCoro::Task<bool> loadOlder() { return _sync.loadOlder(); }
    QCoro::Task<> loadTicket(QString ticketId) { return _sync.loadTicket(std::move(ticketId)); }
    QCoro::Task<> syncQuickMessages() { return _sync.syncQuickMessages(); }
    WatchedQuery<std::vector<QuickMessage>> watchQuickMessages() const
    {
        return _sync.watchQuickMessages();
    }
    WatchedQuery<int> watchWaitingToSend() const { return _sync.watchWaitingToSend(); }
    WatchedQuery<std::vector<LocalTicket>> watchTickets() const { return _sync.watchTickets(); }

    // --- Pushed events (ChatEvents) ---
    QCoro::Task<> applyEvent(Pushed::Event event) { return _events.apply(std::move(event)); }

    // --- Outbox (ChatOutbox) ---
    QCoro::Task<> send(QString text, QStringList files = {},
                       std::optional<QString> quickCode = std::nullopt)
    {
        return _outbox.send(std::move(text), std::move(files), std::move(quickCode));
    }
    QCoro::Task<> flushQueue() { return _outbox.flushQueue(); }
    QCoro::Task<> discard(QString messageId) { return _outbox.discard(std::move(messageId)); }
    QCoro::Task<> cancelAttachment(LocalAttachment attachment)
    {
        return _outbox.cancelAttachment(std::move(attachment));
    }
    void setCancelFlushDelay(std::chrono::milliseconds delay)
    {
        _outbox.setCancelFlushDelay(delay);
    }
    AttachmentUploader uploader() const { return _outbox.uploader(); }

private:
    ChatDatabase &_database;
    ChatSync _sync;
    ChatOutbox _outbox;
    ChatEvents _events;
};
