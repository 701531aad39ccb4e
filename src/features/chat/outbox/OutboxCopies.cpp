/*
 * Deletes local temporary files once nothing in the store names them. The asynchronous functions
 * share one pattern: ask the database for a job, wait, check the guarded pointer again, and delete
 * files only after the last read. releaseOf makes a message's rows forget their paths before the
 * files go, and clearStale runs it over the messages found holding copies, then sweeps the
 * temporary folder for the rest. The plain releaseUnneeded does the deleting for releaseOf and for
 * its asynchronous namesake.
 */
#include "features/chat/outbox/OutboxCopies.h"

#include "core/AppLog.h"
#include "features/chat/store/AttachmentRows.h"
#include "features/chat/store/ChatDatabase.h"
#include "features/chat/store/OutboxRows.h"
#include "platform/TempCopies.h"

#include <QCoroFuture>
#include <QDateTime>
#include <QSet>
#include <stdexcept>

namespace {

// A QPointer turns null when its object is destroyed, which can happen during any co_await, so a
// check made before a wait says nothing about the time after it.
void stillOpen(const QPointer<ChatDatabase> &database)
{
    if (!database)
        throw std::runtime_error("chat outbox closed");
}

} // namespace

namespace OutboxCopies {

QStringList ours(const QStringList &paths)
{
    QStringList found;
    for (const QString &path : paths) {
        if (TempCopies::isOurs(path))
            found << path;
    }
    return found;
}

QStringList localPaths(const std::vector<LocalAttachment> &rows)
{
    QStringList paths;
    for (const LocalAttachment &row : rows) {
        if (row.localPath)
            paths << *row.localPath;
    }
    return paths;
}

int releaseUnneeded(const QStringList &paths, const QStringList &inUse)
{
    const QSet<QString> kept(inUse.begin(), inUse.end());
    int released = 0;
    for (const QString &path : paths) {
        // The in-use test comes first, so a named file never reaches release. With paths a, b, c
        // and b in use, only a and c are tried; if release answers false for c, the result is 1.
        if (!kept.contains(path) && TempCopies::release(path))
            ++released;
    }
    return released;
}

QCoro::Task<int> releaseUnneeded(QPointer<ChatDatabase> database, QStringList paths)
{
    stillOpen(database);
    // Another message, an unfinished staging or the saved draft may still name the same file.
    auto needed = database->run([](ChatStore &store) { return OutboxRows::filesInUse(store); });
    const QStringList inUse = co_await needed;
    stillOpen(database);
    co_return releaseUnneeded(paths, inUse);
}

QCoro::Task<int> releaseOf(QPointer<ChatDatabase> database, QString messageId)
{
    stillOpen(database);
    auto read = database->run(
        [messageId](ChatStore &store) { return AttachmentRows::ofMessage(store, messageId); });
    const std::vector<LocalAttachment> rows = co_await read;
    stillOpen(database);
    const QStringList copies = ours(localPaths(rows));
    if (copies.isEmpty())
        co_return 0;
    // The files in use are read after the rows let go, in the same job; a list read earlier could
    // still name this message's own copies and keep them on disk.
    auto forget = database->run([messageId, copies](ChatStore &store) {
        const QStringList released = OutboxRows::forgetCopies(store, messageId, copies);
        return std::make_pair(released, OutboxRows::filesInUse(store));
    });
    const std::pair<QStringList, QStringList> forgotten = co_await forget;
    stillOpen(database);
    co_return releaseUnneeded(forgotten.first, forgotten.second);
}

QCoro::Task<int> clearStale(QPointer<ChatDatabase> database)
{
    stillOpen(database);
    auto held = database->run(
        [](ChatStore &store) { return OutboxRows::messagesHoldingDeliveredCopies(store); });
    const QStringList messages = co_await held;
    // A run that ended between delivering a message and letting go of its copies.
    int released = 0;
    for (const QString &messageId : messages)
        released += co_await releaseOf(database, messageId);
    stillOpen(database);
    // Read again after the loop, because the passes above changed what the rows name.
    auto needed = database->run([](ChatStore &store) { return OutboxRows::filesInUse(store); });
    const QStringList keep = co_await needed;
    stillOpen(database);
    const QStringList removed = TempCopies::sweep(TempCopies::folder(), keep, TempCopies::youngAge,
                                                  QDateTime::currentDateTime());
    released += int(removed.size());
    if (released > 0)
        AppLog::info(QStringLiteral("start"),
                     QStringLiteral("удалены оставшиеся временные файлы: %1").arg(released));
    co_return released;
}

} // namespace OutboxCopies
