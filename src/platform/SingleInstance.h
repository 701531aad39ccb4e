#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <memory>

/// Keeps the client to one running copy per user. The first copy holds a lock file and listens on
/// a local socket in a folder of the user's own (`PrivateFolder::instanceRoot`); a later copy asks
/// it to show its window and exits, so two copies never open the same store or log.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    /// Takes the lock in `folder` (empty: `PrivateFolder::instanceRoot`). Null when another copy
    /// of this account runs: it has then been asked to show its window (as far as it answers
    /// within a few seconds). A folder that is not this account's, or a lock that cannot be
    /// written, holds no lock and does not stop the start.
    static std::unique_ptr<SingleInstance> claim(const QString &folder = {});

    /// The socket's name for a lock folder: a path on this platform, a pipe name on Windows.
    static QString serverName(const QString &folder);

signals:
    /// Another copy was started: the cashier wants the window.
    void showRequested();

private:
    explicit SingleInstance(std::unique_ptr<QLockFile> lock);
    void listen(const QString &name);
    void onConnection();

    std::unique_ptr<QLockFile> _lock;
    QLocalServer _server;
};
