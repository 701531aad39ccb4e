#include "features/chat/outbox/ChatOutbox.h"

#include "core/ApiClient.h"
#include "core/AppLog.h"
#include "core/RequestError.h"
#include "core/StorageClient.h"
#include "core/Tasks.h"
#include "features/chat/api/ServerObjects.h"
#include "features/chat/outbox/MissingFileError.h"
#include "features/chat/store/ChatDatabase.h"

#include <QCoroFuture>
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
    LocalMessagesCompanion row;
    row.id = id;
    row.clientMessageId = clientId;
    row.authorKind = QStringLiteral("terminal");
    row.body = text.isEmpty() ? std::nullopt : std::optional(text);
    row.status = MessageStatus::queued;
    row.createdAt = QDateTime::currentDateTime();
    row.quickCode = quickCode;
    co_await _database->insert(row);
    stillHere(self);

    int staged = 0;
    QString lastFailure;
    for (const QString &path : files) {
        bool ok = true;
        try {
            AttachmentUploader files = uploader();
            co_await files.stage(path, id);
        } catch (const std::exception &error) {
            ok = false;
            lastFailure = textOf(error);
        }
        stillHere(self);
        if (ok)
            ++staged;
    }

    if (files.isEmpty() || staged > 0 || !text.isEmpty()) {
        co_await flushQueue();
        co_return;
    }
    LocalMessagesCompanion failed;
    failed.status = MessageStatus::failed;
    failed.error = QStringLiteral("Файл не удалось подготовить: ") + lastFailure;
    co_await _database->update(id, failed);
}

QCoro::Task<> ChatOutbox::flushQueue()
{
    QPointer<ChatOutbox> self(this);
    const std::vector<LocalMessage> waiting = co_await _database->outgoing();
    for (const LocalMessage &message : waiting) {
        stillHere(self);
        co_await _deliver(message);
    }
}

QCoro::Task<> ChatOutbox::_setStatus(QString messageId, MessageStatus status)
{
    LocalMessagesCompanion row;
    row.status = status;
    co_await _database->update(messageId, row);
}

QCoro::Task<> ChatOutbox::_deliver(LocalMessage message)
{
    QPointer<ChatOutbox> self(this);
    co_await _setStatus(message.id, MessageStatus::sending);
    stillHere(self);

    // A coroutine cannot wait inside a handler, so the verdict is written after it.
    std::optional<LocalMessagesCompanion> verdict;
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
        co_await _database->rebindAttachments(message.id, answer.messageId);
        stillHere(self);
        co_await _saver.saveMessage(std::move(answer.message));
        stillHere(self);
        co_await _saver.saveTicket(std::move(answer.ticket));
    } catch (const MissingFileError &error) {
        LocalMessagesCompanion failed;
        failed.status = MessageStatus::failed;
        failed.error = error.message();
        verdict = failed;
    } catch (const RequestError &error) {
        const std::optional<int> status = error.statusCode();
        LocalMessagesCompanion row;
        if (status && *status >= 400 && *status <= 499 && *status != 429) {
            row.status = MessageStatus::failed;
            row.error = QStringLiteral("Сообщение не отправлено");
        } else {
            row.status = MessageStatus::queued;
            row.error = std::nullopt;
        }
        verdict = row;
    }
    if (verdict) {
        stillHere(self);
        co_await _database->update(message.id, *verdict);
    }
}

QCoro::Task<> ChatOutbox::discard(QString messageId)
{
    if (!messageId.startsWith(localPrefix))
        co_return;
    QPointer<ChatOutbox> self(this);
    const std::vector<LocalAttachment> files = co_await _database->attachmentsOf(messageId);
    stillHere(self);
    for (const LocalAttachment &file : files)
        AttachmentUploader::cancel(file.id);
    co_await _database->deleteAttachmentsOf(messageId);
    stillHere(self);
    co_await _database->deleteMessage(messageId);
}

QCoro::Task<> ChatOutbox::cancelAttachment(LocalAttachment attachment)
{
    QPointer<ChatOutbox> self(this);
    AttachmentUploader::cancel(attachment.id);
    co_await _database->deleteAttachment(attachment.id);
    stillHere(self);
    const std::optional<LocalMessage> owner = co_await _database->message(attachment.messageId);
    stillHere(self);
    if (!owner)
        co_return;
    const std::vector<LocalAttachment> rest = co_await _database->attachmentsOf(owner->id);
    stillHere(self);
    if (owner->body.value_or(QString()).trimmed().isEmpty() && rest.empty()) {
        co_await _database->deleteMessage(owner->id);
        co_return;
    }
    QTimer::singleShot(_cancelFlushDelay, this, [this] {
        startDetached(_delayedFlush(), QStringLiteral("отправка очереди"));
    });
}

QCoro::Task<> ChatOutbox::_delayedFlush()
{
    try {
        co_await flushQueue();
    } catch (const std::exception &error) {
        AppLog::warn(QStringLiteral("error"),
                     QStringLiteral("Очередь сообщений не отправлена: ") + textOf(error));
    }
}
