/*
 * Feeds queued chat store jobs through one thread. Callers push under the mutex, and the loop pops
 * the oldest and runs it unlocked; the store and the list of watches are touched on the worker
 * thread alone, so they need no lock. Every job takes the same path: open the store if needed, set
 * the durability, run, turn a damage report into a file set aside, report the failure, then
 * refresh watches from the recorded changes.
 */
#include "features/chat/store/DatabaseWorker.h"

#include "core/AppLog.h"
#include "core/HeapRelease.h"
#include "features/chat/store/ChatStore.h"
#include "features/chat/store/DatabaseError.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <sqlite3.h>

namespace {

const QString fileName = QStringLiteral("kestrava_chat.sqlite");

QString stepsText(const std::vector<int> &steps)
{
    QStringList parts;
    for (int step : steps)
        parts << QString::number(step);
    return parts.join(QStringLiteral(", "));
}

// Moves `from` to `to`; a companion file that cannot be moved is removed, so that a fresh file
// never picks up the old one's journal.
bool moveCompanion(const QString &from, const QString &to)
{
    // SQLite removes its journal files on a clean close, so a missing companion is normal and
    // counts as moved.
    if (!QFile::exists(from))
        return true;
    return QFile::rename(from, to) || QFile::remove(from);
}

} // namespace

DatabaseWorker::DatabaseWorker(std::optional<QString> path, QObject *mailbox)
    : _path(std::move(path))
    , _mailbox(mailbox)
{
    setObjectName(QStringLiteral("chat-database"));
}

DatabaseWorker::~DatabaseWorker()
{
    {
        // Set under the lock: otherwise the worker could find nothing to do, miss the notification
        // and sleep on, and wait() below would never return.
        std::lock_guard lock(_mutex);
        _stopping = true;
    }
    _wake.notify_one();
    wait();
}

std::optional<QString> DatabaseWorker::defaultPath()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty())
        return std::nullopt;
    return QDir(documents).filePath(fileName);
}

void DatabaseWorker::post(Job job)
{
    {
        std::lock_guard lock(_mutex);
        _queue.push_back(std::move(job));
    }
    _wake.notify_one();
}

void DatabaseWorker::addWatch(std::shared_ptr<WatchCore> watch)
{
    post({[this, watch](ChatStore &store) {
              // Changes still pending (a replaced file) go to the older observers first, so the
              // new one gets exactly one first result.
              refreshWatches(store.takeChanges());
              watch->start(store, _mailbox);
              _watches.push_back(watch);
          },
          [this, watch](std::exception_ptr error) {
              // Kept: once a later job opens the file, it gets its first result.
              watch->fail(error, _mailbox);
              _watches.push_back(watch);
          }});
}

void DatabaseWorker::run()
{
    bool workedSinceRelease = false;
    for (;;) {
        Job job;
        {
            std::unique_lock lock(_mutex);
            const auto ready = [this] { return _stopping || !_queue.empty(); };
            // A burst of jobs (a start, a sync) fills the page cache and leaves the heap in
            // pieces; the idle program keeps neither. Once per quiet spell, so a busy chat
            // keeps its cache warm.
            if (workedSinceRelease && !_wake.wait_for(lock, quietPeriod, ready)) {
                // Freeing memory may take a while, and callers of post must not block on the mutex
                // meanwhile.
                lock.unlock();
                releaseIdleMemory();
                workedSinceRelease = false;
                continue;
            }
            _wake.wait(lock, ready);
            // Awake with an empty queue means stopping. Jobs still queued at that point go first:
            // with two left, two more passes run them and the third ends the loop.
            if (_queue.empty())
                break;
            job = std::move(_queue.front());
            _queue.pop_front();
        }
        execute(job);
        workedSinceRelease = true;
    }
    _watches.clear();
    // Closed here, not in the destructor, so that the connection ends on the thread that used it.
    _store.reset();
}

void DatabaseWorker::releaseIdleMemory()
{
    if (_store)
        _store->connection().releaseMemory();
    HeapRelease::releaseNow();
}

void DatabaseWorker::execute(Job &job)
{
    std::exception_ptr error;
    try {
        ChatStore &store = openStore();
        store.setDurability(job.durability);
        job.run(store);
    } catch (const DatabaseError &e) {
        error = e.isCorrupt() ? setAside(std::current_exception()) : std::current_exception();
    } catch (...) {
        error = std::current_exception();
    }
    // Damage can also be noted by the connection without arriving as a corrupt error, say when the
    // job caught the exception itself; error may then still be null. After a setAside above _store
    // is empty, so one job does not set two files aside.
    if (_store && _store->connection().corruptSeen())
        error = setAside(error);
    if (error)
        job.fail(error);
    // A failed job may have committed transactions before it threw, so its changes go out as well.
    if (_store)
        refreshWatches(_store->takeChanges());
}

ChatStore &DatabaseWorker::openStore()
{
    if (_store)
        return *_store;
    if (!_path) {
        // A missing folder leaves _path empty, so the next job looks for it again.
        _path = defaultPath();
        if (!_path)
            throw DatabaseError(
                QStringLiteral("Не найдена папка «Документы»: истории чата негде храниться"));
    }
    QDir().mkpath(QFileInfo(*_path).absolutePath());
    _store = std::make_unique<ChatStore>(*_path);

    const SchemaUpgrade &upgrade = _store->upgrade();
    if (upgrade.created)
        log(false, QStringLiteral("история чата: создан файл %1").arg(*_path));
    else if (!upgrade.steps.empty())
        log(false, QStringLiteral("история чата: файл обновлён с версии %1, шаги %2")
                       .arg(upgrade.fromVersion)
                       .arg(stepsText(upgrade.steps)));
    // Observers that are already there have seen a failure (or an older file) and need a result.
    if (!_watches.empty())
        _store->markChanged(allChatTables);
    return *_store;
}

std::exception_ptr DatabaseWorker::setAside(std::exception_ptr error)
{
    // Closed before the rename: Windows refuses to rename an open file, and SQLite must not have
    // its file moved from under it.
    _store.reset();
    QString detail;
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const DatabaseError &e) {
        detail = e.detail();
    } catch (...) {
    }

    const QString path = _path.value_or(QString());
    const QFileInfo info(path);
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target;
    // Two files set aside within one second would share a stamp S: the first becomes
    // chat.corrupt-S.sqlite, the next chat.corrupt-S-2.sqlite.
    for (int n = 1;; ++n) {
        const QString suffix = n == 1 ? QString() : QStringLiteral("-%1").arg(n);
        target =
            info.dir().filePath(QStringLiteral("%1.corrupt-%2%3.%4")
                                    .arg(info.completeBaseName(), stamp, suffix, info.suffix()));
        if (!QFile::exists(target))
            break;
    }

    QString message;
    // The companions follow only once the database itself has moved; if that fails they stay
    // beside it, because the journal may hold commits the main file lacks.
    const bool moved =
        QFile::rename(path, target) &&
        moveCompanion(path + QStringLiteral("-wal"), target + QStringLiteral("-wal")) &&
        moveCompanion(path + QStringLiteral("-shm"), target + QStringLiteral("-shm"));
    if (moved) {
        message = QStringLiteral("Файл истории чата повреждён. Он сохранён как «%1», история будет "
                                 "заново загружена с сервера")
                      .arg(QFileInfo(target).fileName());
        log(true, QStringLiteral("история чата повреждена (%1): %2 отложен как %3")
                      .arg(detail, path, target));
    } else {
        message = QStringLiteral("Файл истории чата повреждён, и его не удалось отложить: %1")
                      .arg(QDir::toNativeSeparators(path));
        log(true, QStringLiteral("история чата повреждена (%1), %2 не переименован в %3")
                      .arg(detail, path, target));
    }

    auto failure = std::make_exception_ptr(DatabaseError(message, SQLITE_CORRUPT, detail));
    for (const auto &watch : _watches) {
        if (watch->active())
            watch->fail(failure, _mailbox);
    }
    return failure;
}

void DatabaseWorker::refreshWatches(const ChatChanges &changed)
{
    std::erase_if(_watches, [](const auto &watch) { return !watch->active(); });
    if (changed.empty())
        return;
    for (const auto &watch : _watches) {
        // Bitwise test on table flags: a watch on messages and attachments (0x3) is skipped for a
        // change to tickets (0x4) and runs for one to attachments (0x2).
        if (watch->tables() & changed.tables)
            watch->refresh(*_store, changed, _mailbox);
    }
}

void DatabaseWorker::log(bool error, QString message)
{
    // The log belongs to the UI thread.
    QMetaObject::invokeMethod(
        _mailbox,
        [error, message = std::move(message)] {
            if (error)
                AppLog::error(QStringLiteral("error"), message);
            else
                AppLog::info(QStringLiteral("debug"), message);
        },
        Qt::QueuedConnection);
}
