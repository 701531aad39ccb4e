#include "features/chat/store/ChatDatabase.h"

ChatDatabase::ChatDatabase(QObject *parent)
    : QObject(parent)
    , _worker(std::make_shared<DatabaseWorker>(std::nullopt, this))
{
    // Starting is a step apart from construction, so a shared_ptr already owns the worker when it
    // begins.
    _worker->start();
}

ChatDatabase::ChatDatabase(const QString &path, QObject *parent)
    : QObject(parent)
    , _worker(std::make_shared<DatabaseWorker>(path, this))
{
    _worker->start();
}

ChatDatabase::~ChatDatabase()
{
    // The worker posts to this object until it stops, so it has to stop first.
    _worker.reset();
}
