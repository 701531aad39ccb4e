#include "features/chat/ChatRepository.h"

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
    QPointer<ChatRepository> self(this);
    co_await _sync.bindTo(std::move(terminalId));
    if (self)
        co_await _outbox.resumeStaging();
}
