#pragma once

#include "features/chat/api/ChatApi.h"
#include "features/chat/domain/LocalAttachment.h"
#include "features/chat/domain/LocalMessage.h"
#include "features/chat/domain/MessageStatus.h"
#include "features/chat/outbox/AttachmentUploader.h"
#include "features/chat/sync/ServerSaver.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <chrono>
#include <optional>

class ApiClient;
class ChatDatabase;
class StorageClient;

/// The outbound side of the chat: the cashier's messages are stored first (a "local:" id, a
/// client id the server deduplicates by) and delivered later, with their files uploaded first.
/// The outbox is the set of `queued` and `failed` rows of the store; nothing is kept in memory
/// that a crash could lose.
class ChatOutbox : public QObject
{
    Q_OBJECT

public:
    /// How long `cancelAttachment` waits before it delivers what is left of the message.
    static constexpr std::chrono::milliseconds cancelFlushDelay{1000};

    /// The three services must outlive the object.
    ChatOutbox(ChatDatabase &database, ApiClient &api, StorageClient &storage,
               QObject *parent = nullptr);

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
    QCoro::Task<> _deliver(LocalMessage message);
    QCoro::Task<> _setStatus(QString messageId, MessageStatus status);
    QCoro::Task<> _delayedFlush();
    /// Raises when the object or one of its services went away during a wait.
    static void stillHere(const QPointer<ChatOutbox> &self);

    QPointer<ChatDatabase> _database;
    QPointer<ApiClient> _client;
    QPointer<StorageClient> _storage;
    ChatApi _api;
    ServerSaver _saver;
    std::chrono::milliseconds _cancelFlushDelay = cancelFlushDelay;
};
