#pragma once

#include "features/chat/store/ChatTable.h"
#include "features/chat/store/WatchCore.h"
#include "features/chat/store/WriteDurability.h"

#include <QString>
#include <QThread>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class ChatStore;

/// The one thread that owns the chat store's SQLite connection. Jobs run one at a time in the
/// order they were posted; the file is opened by the first one. After each job the watched
/// queries that read a table the job changed run again, so an observer only ever sees states
/// between whole jobs. A file SQLite calls damaged is closed, renamed aside and replaced by a
/// fresh one at the next job. Once no job came for `quietPeriod` after some did, the connection's
/// cache and the allocator's free pages go back to the system.
class DatabaseWorker : public QThread
{
public:
    struct Job
    {
        /// Runs on the worker with the open store; may throw.
        std::function<void(ChatStore &)> run;
        /// Receives whatever `run` (or opening the file) threw.
        std::function<void(std::exception_ptr)> fail;
        /// How the job's commits reach the disk.
        WriteDurability durability = WriteDurability::full;
    };

    static constexpr std::chrono::milliseconds quietPeriod{2000};

    /// `path` is the database file, or none for "kestrava_chat.sqlite" in Documents. `mailbox`
    /// lives on the observers' thread and outlives this worker.
    DatabaseWorker(std::optional<QString> path, QObject *mailbox);
    /// Runs the jobs still queued, closes the file and ends the thread.
    ~DatabaseWorker() override;

    void post(Job job);
    /// Adds an observer: its query runs now (in issue order) and after every change it reads.
    void addWatch(std::shared_ptr<WatchCore> watch);

    /// "kestrava_chat.sqlite" in the user's Documents folder, or none when there is no such folder.
    static std::optional<QString> defaultPath();

protected:
    void run() override;

private:
    void execute(Job &job);
    ChatStore &openStore();
    std::exception_ptr setAside(std::exception_ptr error);
    void refreshWatches(const ChatChanges &changed);
    void log(bool error, QString message);
    void releaseIdleMemory();

    std::optional<QString> _path;
    QObject *_mailbox;
    std::unique_ptr<ChatStore> _store;
    std::vector<std::shared_ptr<WatchCore>> _watches;

    std::mutex _mutex;
    std::condition_variable _wake;
    std::deque<Job> _queue;
    bool _stopping = false;
};
