#include "features/chat/store/TransactionStack.h"

#include "features/chat/store/DatabaseError.h"
#include "features/chat/store/SqliteConnection.h"

#include <atomic>
#include <utility>
#include <vector>

namespace {

enum class Savepoint
{
    open,
    release,
    rollBack,
};

/// "SAVEPOINT s1", "RELEASE s1"…, each made once: a page of the sync opens and releases a
/// savepoint per message, and every statement text is looked up in the connection's cache.
QByteArray savepointSql(Savepoint verb, int depth)
{
    static const char *const verbs[] = {"SAVEPOINT s", "RELEASE s", "ROLLBACK TO s"};
    thread_local std::vector<QByteArray> made[3];
    std::vector<QByteArray> &texts = made[int(verb)];
    while (int(texts.size()) <= depth)
        texts.push_back(verbs[int(verb)] + QByteArray::number(qsizetype(texts.size())));
    return texts[size_t(depth)];
}

} // namespace

TransactionStack::TransactionStack(SqliteConnection &connection)
    : _connection(connection)
{
    // Each opening of a file counts in a range of its own: a file set aside as damaged and made
    // anew must not repeat a revision someone remembers from the old one.
    static std::atomic<quint64> openings = 0;
    _revision = ++openings << 32;
}

void TransactionStack::begin()
{
    static const QByteArray outermost = "BEGIN IMMEDIATE";
    _connection.prepare(_depth == 0 ? outermost : savepointSql(Savepoint::open, _depth)).run();
    ++_depth;
}

void TransactionStack::commit()
{
    static const QByteArray outermost = "COMMIT";
    if (_depth == 1) {
        _connection.prepare(outermost).run();
        if (!_uncommitted.empty())
            ++_revision;
        if (_committed.empty())
            _committed = std::move(_uncommitted);
        else
            _committed |= _uncommitted;
        _uncommitted = ChatChanges();
    } else {
        _connection.prepare(savepointSql(Savepoint::release, _depth - 1)).run();
    }
    --_depth;
}

void TransactionStack::rollback()
{
    static const QByteArray outermost = "ROLLBACK";
    --_depth;
    try {
        if (_depth == 0) {
            _uncommitted = ChatChanges();
            _connection.prepare(outermost).run();
        } else {
            _connection.prepare(savepointSql(Savepoint::rollBack, _depth)).run();
            _connection.prepare(savepointSql(Savepoint::release, _depth)).run();
        }
    } catch (const DatabaseError &) {
    }
}

void TransactionStack::changed(ChatTable table)
{
    if (_depth == 0)
        ++_revision;
    changes() |=
        ChatChanges{table, table == ChatTable::messages || table == ChatTable::attachments, {}};
}

void TransactionStack::changedMessage(ChatTable table, const std::optional<QString> &messageId)
{
    if (!messageId) {
        changed(table);
        return;
    }
    if (_depth == 0)
        ++_revision;
    // Added in place: a page of the sync names a hundred messages, and a set made for each name
    // only to be merged into this one cost more than the name itself.
    ChatChanges &into = changes();
    into.tables |= table;
    if (!into.everyMessage)
        into.messageIds.insert(*messageId);
}

void TransactionStack::changedEverything(ChatTables tables)
{
    ++_revision;
    _committed |= ChatChanges{tables, true, {}};
}

ChatChanges TransactionStack::take()
{
    return std::exchange(_committed, ChatChanges());
}
