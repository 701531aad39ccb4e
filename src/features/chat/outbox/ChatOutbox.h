#pragma once

#include "features/chat/api/ChatApi.h"
#include "features/chat/domain/LocalAttachment.h"
#include "features/chat/domain/LocalMessage.h"
#include "features/chat/domain/MessageStatus.h"
#include "features/chat/outbox/AttachmentUploader.h"
#include "features/chat/store/OutboxRows.h"

#include <QCoroTask>
#include <QFuture>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QSet>
#include <QStringList>
#include <chrono>
#include <functional>
#include <optional>

class ApiClient;
class ChatDatabase;
class ChatStore;
class StorageClient;

/// The outbound side of the chat: the cashier's messages are stored first (a "local:" id, a
/// client id the server deduplicates by) and delivered later, with their files uploaded first.
/// The outbox is the set of `queued` and `failed` rows of the store; nothing is kept in memory
/// that a crash could lose.
///
/// One delivery loop per outbox: a request while it runs makes it go round once more, and each
/// round takes the next deliverable row from the store by its position (marking it `sending` in
/// the same step), so two requests never deliver one message twice and messages go out in the
/// order they were written. A message whose files are still being prepared is not deliverable.
///
/// Every wait on the store is one that the rules of the outbox need: a message is on the disk
/// before it goes out, an upload's id before the message that names it, and a delivery's outcome
/// before the next message is taken. Whatever is stored together is one job: the new message
/// with the claim of the first one to deliver when the loop is idle, a message's staged files
/// with the end of its staging, a delivery's outcome with the claim of the next one.
class ChatOutbox : public QObject
{
    Q_OBJECT

public:
    /// How long `cancelAttachment` waits before it delivers what is left of the message.
    static constexpr std::chrono::milliseconds cancelFlushDelay{1000};
    /// A message whose file the storage refuses without any answer (a header it will not take, a
    /// connection cut before a status) this many passes in a row is marked failed with the
    /// reason, so the cashier sees it; until then it waits as for any passing trouble. A network
    /// that is down fails at the announcement already and keeps the message waiting.
    static constexpr int transferFailuresBeforeFailed = 5;

    /// The three services must outlive the object.
    ChatOutbox(ChatDatabase &database, ApiClient &api, StorageClient &storage,
               QObject *parent = nullptr);

    /// Stores a new outgoing message (`text` already trimmed; empty means no body), stages its
    /// files and has the loop deliver it; returns once the message and its files are stored,
    /// not when it is delivered. A message whose files all failed to stage and that has no text
    /// is marked failed instead.
    QCoro::Task<> send(QString text, QStringList files = {},
                       std::optional<QString> quickCode = std::nullopt);
    /// Runs the delivery loop until nothing deliverable is left (every `queued` and `failed`
    /// message, oldest first), or, when it already runs, makes it go round once more and waits
    /// for it. A failure that ends the loop reaches the caller that runs it.
    QCoro::Task<> flushQueue();
    /// Waits until the loop is idle (at once when it is).
    QCoro::Task<> whenIdle();
    /// Prepares again the files of messages whose staging an earlier run left unfinished, then
    /// lets them go out; for sign-in, when nothing else is running.
    QCoro::Task<> resumeStaging();
    /// Withdraws an undelivered message ("local:" id) with its files; other ids are ignored.
    QCoro::Task<> discard(QString messageId);
    /// Withdraws one staged file; the rest of its message goes out `cancelFlushDelay` later (or
    /// the message goes too when nothing is left of it).
    QCoro::Task<> cancelAttachment(LocalAttachment attachment);

    /// Clears what an earlier run left in the client's temporary folder: delivered rows let go of
    /// their copies, then every file there that no row, staging mark or saved draft names and
    /// that is not young is removed. Answers how many files went. For sign-in.
    QCoro::Task<int> clearStaleCopies();

    /// Replaces `cancelFlushDelay` (tests shorten it).
    void setCancelFlushDelay(std::chrono::milliseconds delay) { _cancelFlushDelay = delay; }
    /// An uploader over the same services.
    AttachmentUploader uploader() const;

private:
    /// What a job that stores the cashier's work answers: whether there is something to deliver
    /// now, and, when asked for, the files the store still names afterwards.
    struct Stored
    {
        bool deliverable = true;
        QStringList inUse;
    };
    using StoreWork = std::function<Stored(ChatStore &)>;
    using Claim = std::optional<OutboxRows::Claimed>;

    /// Runs `work` as one job. With the loop idle, the same job takes the first message to
    /// deliver and the loop starts from it, not waited for; with the loop running, it goes round
    /// once more. Answers what `work` answered.
    QCoro::Task<Stored> _storeAndDeliver(StoreWork work);
    /// The loop, from `next` (taken by the job that started it) or else from a new round, until a
    /// round ends with nothing asked for meanwhile. `loopEnd` wakes those waiting for it.
    QCoro::Task<> _loop(QPromise<void> loopEnd, Claim next);
    QCoro::Task<> _loopLogged(QPromise<void> loopEnd, Claim next);
    /// The loop is running from now on; the promise is the one `_loop` finishes.
    QPromise<void> _beginLoop();
    /// Delivers one claimed message and answers the next one, taken in the job that stores the
    /// outcome of this one.
    QCoro::Task<Claim> _deliver(OutboxRows::Claimed claimed);
    /// The rows of `files`, prepared for the stored message; the failure text when none of them
    /// could be prepared, the message has no text and files were given.
    struct Staged
    {
        std::vector<AttachmentPatch> rows;
        std::optional<QString> failure;
    };
    QCoro::Task<Staged> _stage(QString messageId, bool hasText, QStringList files);
    /// Starts the loop without waiting for it; a failure is logged.
    void _requestFlush();
    QCoro::Task<> _flushLogged();
    /// Raises when the object or one of its services went away during a wait.
    static void stillHere(const QPointer<ChatOutbox> &self);

    QPointer<ChatDatabase> _database;
    QPointer<ApiClient> _client;
    QPointer<StorageClient> _storage;
    ChatApi _api;
    std::chrono::milliseconds _cancelFlushDelay = cancelFlushDelay;
    bool _running = false;
    bool _again = false;
    /// Ends with the running loop (see flushQueue).
    QFuture<void> _loopEnd;
    /// Messages whose files this run is preparing now (their staging marks are not left over).
    QSet<QString> _stagingNow;
    /// Transfers refused without a status in a row, by message (see
    /// `transferFailuresBeforeFailed`).
    QHash<QString, int> _transferFailures;
};
