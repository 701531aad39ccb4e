/*
 * Builds the chat's three jobs over one database and runs their start-up steps in order at
 * sign-in. The store is bound to the terminal before the outbox resumes its staging there.
 */
#include "features/chat/ChatRepository.h"

#include "core/AppLog.h"

ChatRepository::ChatRepository(ChatDatabase &database, ApiClient &api, StorageClient &storage,
                               QObject *parent)
    : QObject(parent)
    , _database(database)
    , _sync(database, api)
    , _outbox(database, api, storage)
    , _events(database)
{}

QCoro::Task<> ChatRepository::bindTo(QString terminalId)
{
    // The repository may be destroyed during an await, so `self` is tested before `_outbox` is
    // touched again.
    QPointer<ChatRepository> self(this);
    co_await _sync.bindTo(std::move(terminalId));
    if (!self)
        co_return;
    co_await _outbox.resumeStaging();
    if (!self)
        co_return;
    // Leftover temporary files cost only disk space: a failure here must not stop sign-in.
    try {
        co_await _outbox.clearStaleCopies();
    } catch (const std::exception &error) {
        AppLog::warn(QStringLiteral("start"), QStringLiteral("временные файлы не убраны: ") +
                                                  QString::fromUtf8(error.what()));
    }
}
