#include "features/chat/outbox/ChatOutbox.h"

#include "core/ApiClient.h"
#include "core/AppLog.h"
#include "core/RequestError.h"
#include "core/StorageClient.h"
#include "core/Tasks.h"
#include "features/chat/api/ServerObjects.h"
#include "features/chat/outbox/MissingFileError.h"
#include "features/chat/store/AttachmentRows.h"
#include "features/chat/store/ChatDatabase.h"
#include "features/chat/store/MessageRows.h"
#include "features/chat/store/OutboxRows.h"
#include "platform/TempCopies.h"

#include <QCoroFuture>
#include <QPromise>
#include <QTimer>
#include <QUuid>

namespace {

const QString localPrefix = QStringLiteral("local:");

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
    , _saver(database)
{}

AttachmentUploader ChatOutbox::uploader() const
{
    return AttachmentUploader(*_client, *_storage, *_database);
}

void ChatOutbox::stillHere(const QPointer<ChatOutbox> &self)
{
    if (!self || !self->_database || !self->_client || !self->_storage)
        throw std::runtime_error("chat outbox closed");
}

QCoro::Task<> ChatOutbox::send(QString text, QStringList files, std::optional<QString> quickCode)
{
    QPointer<ChatOutbox> self(this);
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
    // From the mark's first write to its removal this run owns the staging.
    if (!files.isEmpty())
        _stagingNow.insert(id);
    auto job1 = _database->run(
        [row, files](ChatStore &store) { OutboxRows::insertOutgoing(store, row, files); });
    co_await job1;
    stillHere(self);
    std::optional<QString> failure;
    if (!files.isEmpty()) {
        failure = co_await _stage(id, !text.isEmpty(), files);
        stillHere(self);
        auto job2 = _database->run(
            [id, failure](ChatStore &store) { OutboxRows::finishStaging(store, id, failure); });
        co_await job2;
        stillHere(self);
        _stagingNow.remove(id);
        co_await _releaseUnstaged(files);
        stillHere(self);
    }
    // A message none of whose files could be prepared, and without text, has nothing to deliver.
    if (!failure)
        _requestFlush();
}

QCoro::Task<std::optional<QString>> ChatOutbox::_stage(QString messageId, bool hasText,
                                                       QStringList files)
{
    QPointer<ChatOutbox> self(this);
    int staged = 0;
    QString lastFailure;
    for (const QString &path : files) {
        bool ok = true;
        try {
            AttachmentUploader uploading = uploader();
            co_await uploading.stage(path, messageId);
        } catch (const std::exception &error) {
            ok = false;
            lastFailure = textOf(error);
        }
        if (!self)
            break;
        if (ok)
            ++staged;
    }
    stillHere(self);
    if (staged > 0 || hasText)
        co_return std::nullopt;
    co_return QStringLiteral("Файл не удалось подготовить: ") + lastFailure;
}

QCoro::Task<> ChatOutbox::resumeStaging()
{
    QPointer<ChatOutbox> self(this);
    auto job3 =
        _database->run([](ChatStore &store) { return OutboxRows::interruptedStaging(store); });
    const auto interrupted = co_await job3;
    stillHere(self);
    for (const auto &entry : interrupted) {
        const QString id = entry.first;
        const QStringList files = entry.second;
        if (_stagingNow.contains(id))
            continue; // being prepared right now, not left over
        _stagingNow.insert(id);
        auto read = _database->run([id](ChatStore &store) { return MessageRows::find(store, id); });
        const std::optional<LocalMessage> message = co_await read;
        stillHere(self);
        std::optional<QString> failure;
        if (message) {
            // Start over: the files staged before the cut are prepared again with the rest.
            auto dropStaged = _database->run([id](ChatStore &store) {
                AttachmentRows::removeOfMessage(store, id, /*localOnly=*/true);
            });
            co_await dropStaged;
            stillHere(self);
            const bool hasText = !message->body.value_or(QString()).isEmpty();
            failure = co_await _stage(id, hasText, files);
            stillHere(self);
        }
        auto job4 = _database->run(
            [id, failure](ChatStore &store) { OutboxRows::finishStaging(store, id, failure); });
        co_await job4;
        stillHere(self);
        _stagingNow.remove(id);
        co_await _releaseUnstaged(files);
        stillHere(self);
    }
    if (!interrupted.empty())
        _requestFlush();
}

void ChatOutbox::_requestFlush()
{
    startDetached(_flushLogged(), QStringLiteral("отправка очереди"));
}

QCoro::Task<> ChatOutbox::flushQueue()
{
    _again = true;
    if (_running) {
        co_await whenIdle();
        co_return;
    }
    QPointer<ChatOutbox> self(this);
    _running = true;
    // Those waiting for this loop hold its future. The promise lives in this frame, not in the
    // object, so they are woken when the loop ends even when the outbox went away meanwhile: a
    // signal of the outbox would never come then, and they would stay suspended for good.
    QPromise<void> loopEnd;
    loopEnd.start();
    _loopEnd = loopEnd.future();
    std::exception_ptr failure;
    try {
        while (_again) {
            _again = false;
            co_await _round();
            stillHere(self);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) {
        _running = false;
        _again = false;
    }
    loopEnd.finish();
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> ChatOutbox::whenIdle()
{
    if (!_running)
        co_return;
    QFuture<void> loopEnd = _loopEnd;
    co_await loopEnd;
}

QCoro::Task<> ChatOutbox::_round()
{
    QPointer<ChatOutbox> self(this);
    OutboxRows::Position after;
    for (;;) {
        auto job5 = _database->run(
            [after](ChatStore &store) { return OutboxRows::claimNext(store, after); });
        const auto claimed = co_await job5;
        stillHere(self);
        if (!claimed)
            co_return;
        after = claimed->second;
        co_await _deliver(claimed->first);
        stillHere(self);
    }
}

QCoro::Task<> ChatOutbox::_deliver(LocalMessage message)
{
    QPointer<ChatOutbox> self(this);
    // A coroutine cannot wait inside a handler, so the verdict is written after it.
    std::optional<MessagePatch> verdict;
    try {
        AttachmentUploader files = uploader();
        ChatApi::Outgoing outgoing;
        outgoing.clientMessageId = message.clientMessageId.value_or(QString());
        outgoing.body = message.body;
        outgoing.quickCode = message.quickCode;
        outgoing.uploadIds = co_await files.uploadAll(message.id);
        stillHere(self);
        ChatApi::Delivered answer;
        try {
            answer = co_await _api.deliver(outgoing);
        } catch (const ServerDataError &error) {
            AppLog::warn(QStringLiteral("error"), error.message());
            throw;
        }
        stillHere(self);
        auto rebind = _database->run([from = message.id, to = answer.messageId](ChatStore &store) {
            AttachmentRows::rebind(store, from, to);
        });
        co_await rebind;
        stillHere(self);
        co_await _saver.saveMessage(std::move(answer.message));
        stillHere(self);
        co_await _saver.saveTicket(std::move(answer.ticket));
        stillHere(self);
        _transferFailures.remove(message.id);
        co_await _releaseCopies(answer.messageId);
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
        const int refusals = transferRefused ? ++_transferFailures[message.id] : 0;
        if (!transferRefused)
            _transferFailures.remove(message.id);
        MessagePatch row;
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
    if (verdict) {
        stillHere(self);
        auto written = _database->run([id = message.id, row = *verdict](ChatStore &store) {
            MessageRows::update(store, id, row);
        });
        co_await written;
    }
}

QCoro::Task<> ChatOutbox::discard(QString messageId)
{
    if (!messageId.startsWith(localPrefix))
        co_return;
    QPointer<ChatOutbox> self(this);
    auto read = _database->run(
        [messageId](ChatStore &store) { return AttachmentRows::ofMessage(store, messageId); });
    const std::vector<LocalAttachment> files = co_await read;
    stillHere(self);
    for (const LocalAttachment &file : files)
        AttachmentUploader::cancel(file.id);
    auto dropFiles = _database->run(
        [messageId](ChatStore &store) { AttachmentRows::removeOfMessage(store, messageId); });
    co_await dropFiles;
    stillHere(self);
    auto dropMessage =
        _database->run([messageId](ChatStore &store) { MessageRows::remove(store, messageId); });
    co_await dropMessage;
    stillHere(self);
    _transferFailures.remove(messageId);
    QStringList paths;
    for (const LocalAttachment &file : files) {
        if (file.localPath)
            paths << *file.localPath;
    }
    co_await _releaseUnneeded(paths);
}

QCoro::Task<> ChatOutbox::cancelAttachment(LocalAttachment attachment)
{
    QPointer<ChatOutbox> self(this);
    AttachmentUploader::cancel(attachment.id);
    // The stored row says which file it holds; the caller's copy of it may be older.
    const QString id = attachment.id;
    auto read = _database->run([id](ChatStore &store) { return AttachmentRows::find(store, id); });
    const std::optional<LocalAttachment> stored = co_await read;
    stillHere(self);
    auto drop = _database->run([id](ChatStore &store) { AttachmentRows::remove(store, id); });
    co_await drop;
    stillHere(self);
    if (stored && stored->localPath) {
        const QStringList paths{*stored->localPath};
        co_await _releaseUnneeded(paths);
        stillHere(self);
    }
    const QString ownerId = attachment.messageId;
    auto readOwner =
        _database->run([ownerId](ChatStore &store) { return MessageRows::find(store, ownerId); });
    const std::optional<LocalMessage> owner = co_await readOwner;
    stillHere(self);
    if (!owner)
        co_return;
    auto readRest = _database->run(
        [ownerId](ChatStore &store) { return AttachmentRows::ofMessage(store, ownerId); });
    const std::vector<LocalAttachment> rest = co_await readRest;
    stillHere(self);
    if (owner->body.value_or(QString()).trimmed().isEmpty() && rest.empty()) {
        auto dropOwner =
            _database->run([ownerId](ChatStore &store) { MessageRows::remove(store, ownerId); });
        co_await dropOwner;
        co_return;
    }
    QTimer::singleShot(_cancelFlushDelay, this, [this] {
        startDetached(_flushLogged(), QStringLiteral("отправка очереди"));
    });
}

QCoro::Task<int> ChatOutbox::_releaseUnneeded(QStringList paths)
{
    QPointer<ChatOutbox> self(this);
    // Another message, an unfinished staging or the saved draft may still name the same file.
    auto needed = _database->run([](ChatStore &store) { return OutboxRows::filesInUse(store); });
    const QStringList inUse = co_await needed;
    stillHere(self);
    const QSet<QString> kept(inUse.begin(), inUse.end());
    int released = 0;
    for (const QString &path : paths) {
        if (!kept.contains(path) && TempCopies::release(path))
            ++released;
    }
    co_return released;
}

QCoro::Task<> ChatOutbox::_releaseUnstaged(QStringList files)
{
    QStringList ours;
    for (const QString &path : files) {
        if (TempCopies::isOurs(path))
            ours << path;
    }
    if (!ours.isEmpty())
        co_await _releaseUnneeded(ours);
}

QCoro::Task<int> ChatOutbox::_releaseCopies(QString messageId)
{
    QPointer<ChatOutbox> self(this);
    auto read = _database->run(
        [messageId](ChatStore &store) { return AttachmentRows::ofMessage(store, messageId); });
    const std::vector<LocalAttachment> rows = co_await read;
    stillHere(self);
    QStringList paths;
    for (const LocalAttachment &row : rows) {
        if (!row.localPath || !TempCopies::isOurs(*row.localPath))
            continue;
        // The row lets go first: a crash between the two steps leaves a file nobody names, which
        // the next start sweeps, never a row pointing at nothing.
        AttachmentPatch forget;
        forget.localPath = std::nullopt;
        auto forgotten = _database->run(
            [id = row.id, forget](ChatStore &store) { AttachmentRows::update(store, id, forget); });
        co_await forgotten;
        stillHere(self);
        paths << *row.localPath;
    }
    if (paths.isEmpty())
        co_return 0;
    const int released = co_await _releaseUnneeded(paths);
    co_return released;
}

QCoro::Task<int> ChatOutbox::clearStaleCopies()
{
    QPointer<ChatOutbox> self(this);
    auto held = _database->run(
        [](ChatStore &store) { return OutboxRows::messagesHoldingDeliveredCopies(store); });
    const QStringList messages = co_await held;
    stillHere(self);
    // A run that ended between delivering a message and letting go of its copies.
    int released = 0;
    for (const QString &messageId : messages) {
        const int gone = co_await _releaseCopies(messageId);
        stillHere(self);
        released += gone;
    }
    auto needed = _database->run([](ChatStore &store) { return OutboxRows::filesInUse(store); });
    const QStringList keep = co_await needed;
    stillHere(self);
    const QStringList removed = TempCopies::sweep(TempCopies::folder(), keep, TempCopies::youngAge,
                                                  QDateTime::currentDateTime());
    released += int(removed.size());
    if (released > 0)
        AppLog::info(QStringLiteral("start"),
                     QStringLiteral("удалены оставшиеся временные файлы: %1").arg(released));
    co_return released;
}

QCoro::Task<> ChatOutbox::_flushLogged()
{
    try {
        co_await flushQueue();
    } catch (const std::exception &error) {
        AppLog::warn(QStringLiteral("error"),
                     QStringLiteral("Очередь сообщений не отправлена: ") + textOf(error));
    }
}
