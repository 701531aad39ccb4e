/*
 * Queues the cashier's messages in the local database and delivers them one at a time, oldest
 * first. `send` stores a message, after a staging step when it has files, and hands it to a
 * delivery loop; `_running` admits one loop at once, and `_again` asks that loop for another
 * round. The loop gives a claimed message to `_deliver`, which uploads its files, sends it, then
 * writes the outcome and claims the next message in a single database job. The outbox may be
 * destroyed while a coroutine is suspended, so methods that still need members afterwards hold a
 * QPointer and check it with `stillHere`.
 */
#include "features/chat/outbox/ChatOutbox.h"

#include "core/ApiClient.h"
#include "core/AppLog.h"
#include "core/RequestError.h"
#include "core/StorageClient.h"
#include "core/Tasks.h"
#include "features/chat/api/ServerObjects.h"
#include "features/chat/outbox/DeliveredAnswer.h"
#include "features/chat/outbox/MissingFileError.h"
#include "features/chat/outbox/OutboxCopies.h"
#include "features/chat/store/AttachmentRows.h"
#include "features/chat/store/AttachmentTable.h"
#include "features/chat/store/ChatDatabase.h"
#include "features/chat/store/MessageRows.h"
#include "features/chat/store/TicketRows.h"
#include "features/chat/sync/ServerSaver.h"

#include <QCoroFuture>
#include <QTimer>
#include <QUuid>

namespace {

// Marks the ids given on this device, as "local:" followed by the client UUID. `discard`
// recognises its messages by this prefix, so a changed value would make it ignore rows already
// stored.
const QString localPrefix = QStringLiteral("local:");

// Handlers that catch `std::exception` lose the concrete type, so the cast recovers an
// AppException's own QString; other errors have their `what()` read as UTF-8.
QString textOf(const std::exception &error)
{
    if (const auto *app = dynamic_cast<const AppException *>(&error))
        return app->message();
    return QString::fromUtf8(error.what());
}

} // namespace

ChatOutbox::ChatOutbox(ChatDatabase &database, ApiClient &api, StorageClient &storage,
                       QObject *parent)
    : QObject(parent)
    , _database(&database)
    , _client(&api)
    , _storage(&storage)
    , _api(api)
{}

// A short-lived uploader is enough: the registry of running transfers is static, so
// `AttachmentUploader::cancel` reaches a transfer whichever instance started it.
AttachmentUploader ChatOutbox::uploader() const
{
    return AttachmentUploader(*_client, *_storage, *_database);
}

// Call it after an await and before the next use of a member. It throws when the outbox or one of
// its services is gone, which unwinds the coroutine instead of letting it touch a destroyed
// object.
void ChatOutbox::stillHere(const QPointer<ChatOutbox> &self)
{
    if (!self || !self->_database || !self->_client || !self->_storage)
        throw std::runtime_error("chat outbox closed");
}

QCoro::Task<> ChatOutbox::send(QString text, QStringList files, std::optional<QString> quickCode)
{
    QPointer<ChatOutbox> self(this);
    // Stored with the row and read back by `_deliver`, so repeated attempts at one message carry
    // the same client id.
    const QString clientId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString id = localPrefix + clientId;
    MessagePatch row;
    row.id = id;
    row.clientMessageId = clientId;
    row.authorKind = QStringLiteral("terminal");
    row.body = text.isEmpty() ? std::nullopt : std::optional(text);
    row.status = MessageStatus::queued;
    row.createdAt = QDateTime::currentDateTime();
    row.quickCode = quickCode;
    if (files.isEmpty()) {
        StoreWork store = [row](ChatStore &s) {
            OutboxRows::insertOutgoing(s, row, {});
            return Stored{};
        };
        co_await _storeAndDeliver(std::move(store));
        co_return;
    }

    // Shown at once, with the mark that keeps it back until its files are prepared. From the
    // mark's first write to its removal this run owns the staging.
    _stagingNow.insert(id);
    auto marked =
        _database->run([row, files](ChatStore &s) { OutboxRows::insertOutgoing(s, row, files); });
    co_await marked;
    stillHere(self);
    Staged staged = co_await _stage(id, !text.isEmpty(), files);
    stillHere(self);
    const QStringList copies = OutboxCopies::ours(files);
    // The files in use are read in the same job that finishes the staging, so the list already
    // reflects the rows just stored. With no copies of ours among the files there is nothing to
    // release, and the query is skipped.
    StoreWork store = [id, staged, wanted = !copies.isEmpty()](ChatStore &s) {
        OutboxRows::finishStaging(s, id, staged.rows, staged.failure);
        // A message none of whose files could be prepared, and without text, has nothing to
        // deliver.
        return Stored{!staged.failure, wanted ? OutboxRows::filesInUse(s) : QStringList()};
    };
    const Stored stored = co_await _storeAndDeliver(std::move(store));
    stillHere(self);
    // Released only once the staging result is stored. Earlier, a concurrent `resumeStaging` could
    // still find the mark, take the message for a left-over and prepare its files a second time.
    _stagingNow.remove(id);
    // A pasted picture whose shrunk copy is sent instead, or one that could not be staged.
    OutboxCopies::releaseUnneeded(copies, stored.inUse);
}

// Runs `work` and sees that its message gets delivered, returning once it is stored, not once it
// is sent. With a loop running it leaves the claiming to that loop; otherwise it becomes the start
// of a new one.
QCoro::Task<ChatOutbox::Stored> ChatOutbox::_storeAndDeliver(StoreWork work)
{
    QPointer<ChatOutbox> self(this);
    if (_running) {
        // The running loop may already be past the point where it would claim this message, so the
        // work only stores, and the flag set below brings on another round.
        auto job = _database->run(std::move(work));
        const Stored stored = co_await job;
        stillHere(self);
        // The loop may have ended while the job ran.
        if (stored.deliverable && _running)
            _again = true;
        else if (stored.deliverable)
            _requestFlush();
        co_return stored;
    }
    // The loop runs from here on, so a flush asked for while this job runs waits for it instead
    // of starting a loop of its own.
    QPromise<void> loopEnd = _beginLoop();
    std::optional<std::pair<Stored, Claim>> result;
    try {
        // Storing and claiming share one job, so no other database job can come between them and
        // the loop starts with its first message in hand. Work that leaves nothing deliverable
        // yields an empty claim.
        auto job = _database->run([work = std::move(work)](ChatStore &s) {
            Stored stored = work(s);
            Claim first;
            if (stored.deliverable)
                first = OutboxRows::claimNext(s);
            return std::make_pair(std::move(stored), std::move(first));
        });
        result = co_await job;
        stillHere(self);
    } catch (...) {
        // No loop coroutine has taken over yet, so what `_beginLoop` set is undone here. Without
        // the reset later sends would wait on a loop that does not exist, and without `finish`
        // those in `whenIdle` would not be woken.
        if (self) {
            _running = false;
            _again = false;
        }
        loopEnd.finish();
        throw;
    }
    // Only the claim is moved out of `result`; the `Stored` half stays intact for the return
    // below.
    startDetached(_loopLogged(std::move(loopEnd), std::move(result->second)),
                  QStringLiteral("отправка очереди"));
    co_return result->first;
}

// Prepares the files one by one and keeps going past a failure. With three files of which the
// second cannot be read, two rows come back and no failure is reported.
QCoro::Task<ChatOutbox::Staged> ChatOutbox::_stage(QString messageId, bool hasText,
                                                   QStringList files)
{
    QPointer<ChatOutbox> self(this);
    Staged staged;
    QString lastFailure;
    for (const QString &path : files) {
        try {
            AttachmentUploader preparing = uploader();
            const LocalAttachment row = co_await preparing.prepare(path, messageId);
            staged.rows.push_back(TableColumns::patchOf<AttachmentTable>(row));
        } catch (const std::exception &error) {
            lastFailure = textOf(error);
        }
        if (!self)
            break;
    }
    stillHere(self);
    // Text alone is worth sending, so the staging fails only when there is neither a prepared file
    // nor text; the reason given is that of the last file that failed.
    if (staged.rows.empty() && !hasText)
        staged.failure = QStringLiteral("Файл не удалось подготовить: ") + lastFailure;
    co_return staged;
}

// Takes up messages whose staging mark was left behind by an earlier run, one after the other, and
// asks for a single flush at the end.
QCoro::Task<> ChatOutbox::resumeStaging()
{
    QPointer<ChatOutbox> self(this);
    auto marks =
        _database->run([](ChatStore &store) { return OutboxRows::interruptedStaging(store); });
    const auto interrupted = co_await marks;
    stillHere(self);
    for (const auto &entry : interrupted) {
        const QString id = entry.first;
        const QStringList files = entry.second;
        // A `send` in progress has its mark in the database too; only this set tells it from a
        // left-over one.
        if (_stagingNow.contains(id))
            continue; // being prepared right now, not left over
        _stagingNow.insert(id);
        // Start over: the files staged before the cut are prepared again with the rest.
        auto restart = _database->run([id](ChatStore &store) {
            std::optional<LocalMessage> message = MessageRows::find(store, id);
            if (message)
                AttachmentRows::removeOfMessage(store, id, /*localOnly=*/true);
            return message;
        });
        const std::optional<LocalMessage> message = co_await restart;
        stillHere(self);
        Staged staged;
        // A message deleted since has nothing to prepare: `staged` stays empty, without a failure,
        // and the steps below still run for its id and copies.
        if (message) {
            const bool hasText = !message->body.value_or(QString()).isEmpty();
            staged = co_await _stage(id, hasText, files);
            stillHere(self);
        }
        const QStringList copies = OutboxCopies::ours(files);
        auto finished = _database->run([id, staged, wanted = !copies.isEmpty()](ChatStore &s) {
            OutboxRows::finishStaging(s, id, staged.rows, staged.failure);
            return wanted ? OutboxRows::filesInUse(s) : QStringList();
        });
        const QStringList inUse = co_await finished;
        stillHere(self);
        _stagingNow.remove(id);
        OutboxCopies::releaseUnneeded(copies, inUse);
    }
    if (!interrupted.empty())
        _requestFlush();
}

void ChatOutbox::_requestFlush()
{
    startDetached(_flushLogged(), QStringLiteral("отправка очереди"));
}

QPromise<void> ChatOutbox::_beginLoop()
{
    // Set before anything can suspend, so a send or flush that comes in during the first await
    // already sees a loop and joins it.
    _running = true;
    // Those waiting for this loop hold its future. The promise lives in the loop's frame, not in
    // the object, so they are woken when the loop ends even when the outbox went away meanwhile:
    // a signal of the outbox would never come then, and they would stay suspended for good.
    QPromise<void> loopEnd;
    loopEnd.start();
    _loopEnd = loopEnd.future();
    return loopEnd;
}

// Returns when the queue has been worked through. A caller that starts the loop receives its
// errors; one that joins a running loop is merely woken at its end, since the promise is finished
// without an exception.
QCoro::Task<> ChatOutbox::flushQueue()
{
    // Set in both cases: a running loop adds a round before it ends, and a new loop, which starts
    // without a claim, does its first round because of it.
    _again = true;
    if (_running) {
        co_await whenIdle();
        co_return;
    }
    co_await _loop(_beginLoop(), std::nullopt);
}

QCoro::Task<> ChatOutbox::whenIdle()
{
    if (!_running)
        co_return;
    // A local copy, because `_loopEnd` is replaced when another loop begins. The wait covers the
    // loop running now, not one started later.
    QFuture<void> loopEnd = _loopEnd;
    co_await loopEnd;
}

QCoro::Task<> ChatOutbox::_loop(QPromise<void> loopEnd, Claim next)
{
    QPointer<ChatOutbox> self(this);
    std::exception_ptr failure;
    try {
        for (;;) {
            // Each delivery returns the claim for the following message, so a round goes through
            // the queue without two messages being on their way at once.
            while (next) {
                next = co_await _deliver(std::move(*next));
                stillHere(self);
            }
            // Nothing suspends between this check and the reset of `_running` below, so on the
            // outbox's thread a request cannot slip in and be lost.
            if (!_again)
                break;
            // A round starts from the oldest message, so one that became deliverable behind the
            // last round's position goes out too.
            _again = false;
            auto claim =
                _database->run([](ChatStore &store) { return OutboxRows::claimNext(store); });
            next = co_await claim;
            stillHere(self);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // The flags are cleared before the waiters are woken, so one that asks for a new flush starts
    // a loop instead of joining the finished one.
    if (self) {
        _running = false;
        _again = false;
    }
    loopEnd.finish();
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> ChatOutbox::_loopLogged(QPromise<void> loopEnd, Claim next)
{
    try {
        co_await _loop(std::move(loopEnd), std::move(next));
    } catch (const std::exception &error) {
        AppLog::warn(QStringLiteral("error"),
                     QStringLiteral("Очередь сообщений не отправлена: ") + textOf(error));
    }
}

QCoro::Task<ChatOutbox::Claim> ChatOutbox::_deliver(OutboxRows::Claimed claimed)
{
    QPointer<ChatOutbox> self(this);
    const LocalMessage message = claimed.message;
    const OutboxRows::Position after = claimed.position;
    // Taken now because the attachments are moved into `uploadAll` below.
    const QStringList copies = OutboxCopies::ours(OutboxCopies::localPaths(claimed.attachments));
    // A coroutine cannot wait inside a handler, so the verdict is written after it.
    std::optional<MessagePatch> verdict;
    std::optional<ChatApi::Delivered> answer;
    try {
        // `uploadAll` goes on using this object while it is suspended, so it has to live in this
        // frame until the await is over.
        AttachmentUploader files = uploader();
        ChatApi::Outgoing outgoing;
        outgoing.clientMessageId = message.clientMessageId.value_or(QString());
        outgoing.body = message.body;
        outgoing.quickCode = message.quickCode;
        outgoing.uploadIds = co_await files.uploadAll(std::move(claimed.attachments));
        stillHere(self);
        try {
            answer = co_await _api.deliver(outgoing);
        } catch (const ServerDataError &error) {
            AppLog::warn(QStringLiteral("error"), error.message());
            throw;
        }
    } catch (const MissingFileError &error) {
        MessagePatch failed;
        failed.status = MessageStatus::failed;
        failed.error = error.message();
        verdict = failed;
    } catch (const RequestError &error) {
        const std::optional<int> status = error.statusCode();
        // The storage client's failures carry no converted error: it has no pipeline.
        const bool transferRefused =
            !status && !error.appException() && error.kind() != TransportFailureKind::cancel;
        // Counts refused transfers in a row, in memory: the first gives 1, and the attempt that
        // reaches the limit marks the message failed. A cancel, or an error with a status or a
        // converted exception, clears the count.
        const int refusals = transferRefused ? ++_transferFailures[message.id] : 0;
        if (!transferRefused)
            _transferFailures.remove(message.id);
        MessagePatch row;
        // An answer such as 404 fails the message at once, while 429 or 503 puts it back in the
        // queue. As the next claim starts after its position, it is not retried in the same round.
        if (status && *status >= 400 && *status <= 499 && *status != 429) {
            row.status = MessageStatus::failed;
            row.error = QStringLiteral("Сообщение не отправлено");
        } else if (refusals >= transferFailuresBeforeFailed) {
            row.status = MessageStatus::failed;
            row.error = QStringLiteral("Файл не удалось передать: ") +
                        error.failure().error.value_or(error.failure().message);
        } else {
            row.status = MessageStatus::queued;
            row.error = std::nullopt;
        }
        verdict = row;
    }
    stillHere(self);
    if (verdict) {
        // Both address the row by its "local:" id; the round goes on after it.
        auto written = _database->run([id = message.id, row = *verdict, after](ChatStore &store) {
            MessageRows::update(store, id, row);
            return OutboxRows::claimNext(store, after);
        });
        const Claim next = co_await written;
        co_return next;
    }

    // `answer` is set whenever there is no verdict: exceptions without a handler above have
    // already left this method and end the loop.
    auto stored =
        _database->run([id = message.id, answer = *answer, copies, after](ChatStore &store) {
            return DeliveredAnswer::store(store, id, answer, copies, after);
        });
    const DeliveredAnswer::Outcome outcome = co_await stored;
    stillHere(self);
    _transferFailures.remove(message.id);
    OutboxCopies::releaseUnneeded(outcome.released, outcome.inUse);
    // Raised last, so the failure count and the unneeded copies are dealt with even when the
    // answer could not be stored cleanly.
    if (outcome.failure)
        ServerSaver::raise(outcome.failure);
    co_return outcome.next;
}

QCoro::Task<> ChatOutbox::discard(QString messageId)
{
    if (!messageId.startsWith(localPrefix))
        co_return;
    QPointer<ChatOutbox> self(this);
    auto read = _database->run(
        [messageId](ChatStore &store) { return AttachmentRows::ofMessage(store, messageId); });
    // Read before the rows are deleted: the ids are needed to stop the transfers and the paths to
    // release the copies.
    const std::vector<LocalAttachment> files = co_await read;
    stillHere(self);
    for (const LocalAttachment &file : files)
        AttachmentUploader::cancel(file.id);
    auto drop = _database->run([messageId](ChatStore &store) {
        AttachmentRows::removeOfMessage(store, messageId);
        MessageRows::remove(store, messageId);
    });
    co_await drop;
    stillHere(self);
    _transferFailures.remove(messageId);
    co_await OutboxCopies::releaseUnneeded(_database, OutboxCopies::localPaths(files));
}

QCoro::Task<> ChatOutbox::cancelAttachment(LocalAttachment attachment)
{
    QPointer<ChatOutbox> self(this);
    AttachmentUploader::cancel(attachment.id);
    // The stored row says which file it holds; the caller's copy of it may be older.
    const QString id = attachment.id;
    auto drop = _database->run([id](ChatStore &store) {
        std::optional<LocalAttachment> stored = AttachmentRows::find(store, id);
        AttachmentRows::remove(store, id);
        return stored;
    });
    const std::optional<LocalAttachment> stored = co_await drop;
    stillHere(self);
    if (stored && stored->localPath) {
        const QStringList paths{*stored->localPath};
        co_await OutboxCopies::releaseUnneeded(_database, paths);
        stillHere(self);
    }
    const QString ownerId = attachment.messageId;
    auto readOwner = _database->run([ownerId](ChatStore &store) {
        // A body of spaces alone counts as no text here. `rest` below is false both when the
        // message was removed as empty and when it was already gone, and then no flush is needed.
        std::optional<LocalMessage> owner = MessageRows::find(store, ownerId);
        // Nothing left of it: no text and no file.
        const bool empty = owner && owner->body.value_or(QString()).trimmed().isEmpty() &&
                           AttachmentRows::ofMessage(store, ownerId).empty();
        if (empty)
            MessageRows::remove(store, ownerId);
        return owner && !empty;
    });
    const bool rest = co_await readOwner;
    stillHere(self);
    if (!rest)
        co_return;
    // The outbox is the timer's context, so the call is dropped if the outbox is destroyed during
    // the delay.
    QTimer::singleShot(_cancelFlushDelay, this, [this] {
        startDetached(_flushLogged(), QStringLiteral("отправка очереди"));
    });
}

QCoro::Task<int> ChatOutbox::clearStaleCopies()
{
    co_return co_await OutboxCopies::clearStale(_database);
}

// For flushes nobody awaits: the error ends in the log because there is no caller to receive it.
QCoro::Task<> ChatOutbox::_flushLogged()
{
    try {
        co_await flushQueue();
    } catch (const std::exception &error) {
        AppLog::warn(QStringLiteral("error"),
                     QStringLiteral("Очередь сообщений не отправлена: ") + textOf(error));
    }
}
