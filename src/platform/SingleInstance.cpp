#include "platform/SingleInstance.h"

#include "platform/PrivateFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QLocalSocket>
#include <QThread>

namespace {

const QByteArray showCommand = QByteArrayLiteral("show\n");
constexpr int answerTimeoutMs = 2000;
constexpr int attempts = 10;

QString lockFolder(const QString &folder)
{
    return folder.isEmpty() ? PrivateFolder::instanceRoot() : folder;
}

/// Asks the running copy to show its window. It may be starting up and not listen yet, so the
/// call is tried for a few seconds; this copy exits either way.
void askRunningCopy(const QString &name)
{
    for (int attempt = 0; attempt < attempts; ++attempt) {
        QLocalSocket socket;
        socket.connectToServer(name);
        if (socket.waitForConnected(answerTimeoutMs)) {
            socket.write(showCommand);
            socket.waitForBytesWritten(answerTimeoutMs);
            socket.disconnectFromServer();
            return;
        }
        QThread::msleep(200);
    }
}

/// Process ids start again from small numbers (a restarted Wine server, a fresh container), so the
/// lock a finished copy left behind ("Выйти" ends the process without clean-up) can name this very
/// process, which then looks alive: such a lock is stale.
bool takeOverOwnLock(QLockFile &lock)
{
    qint64 pid = 0;
    QString host;
    QString application;
    if (!lock.getLockInfo(&pid, &host, &application) || pid != QCoreApplication::applicationPid())
        return false;
    return lock.removeStaleLockFile() && lock.tryLock(0);
}

} // namespace

std::unique_ptr<SingleInstance> SingleInstance::claim(const QString &folder)
{
    const QString dir = lockFolder(folder);
    // Only a folder of this account's own: a lock that another account placed in a shared
    // folder would otherwise pass for a running copy, and its socket would hear our "show".
    const bool ours = PrivateFolder::claim(dir);
    auto lock = std::make_unique<QLockFile>(dir + QStringLiteral("/kestrava-help.lock"));
    // A lock left by a crashed copy is taken over (the lock file knows the holder's process id);
    // a live holder keeps it however old it is.
    lock->setStaleLockTime(0);
    if (ours && !lock->tryLock(0) && lock->error() == QLockFile::LockFailedError &&
        !takeOverOwnLock(*lock)) {
        askRunningCopy(serverName(dir));
        return nullptr;
    }
    // Without a lock of our own (the folder is not ours, the file cannot be written) the client
    // runs as if alone: keeping the cashier from the chat would be worse than a second copy.
    if (!ours || !lock->isLocked())
        return std::unique_ptr<SingleInstance>(new SingleInstance(nullptr));
    std::unique_ptr<SingleInstance> instance(new SingleInstance(std::move(lock)));
    instance->listen(serverName(dir));
    return instance;
}

SingleInstance::SingleInstance(std::unique_ptr<QLockFile> lock)
    : _lock(std::move(lock))
{
    connect(&_server, &QLocalServer::newConnection, this, &SingleInstance::onConnection);
}

void SingleInstance::listen(const QString &name)
{
    // Only this user may ask us to show the window. The lock proves no copy owns the name, so a
    // socket file left by a crash is removed first.
    _server.setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(name);
    _server.listen(name);
}

void SingleInstance::onConnection()
{
    while (QLocalSocket *socket = _server.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (socket->bytesAvailable() < showCommand.size())
                return;
            const bool show = socket->read(showCommand.size()) == showCommand;
            socket->disconnectFromServer();
            if (show)
                emit showRequested();
        });
    }
}
