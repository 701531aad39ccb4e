#include "features/chat/sync/ChatSync.h"

#include "core/ApiClient.h"
#include "core/AppLog.h"
#include "core/HeapRelease.h"
#include "core/JsonRead.h"
#include "features/chat/api/SequenceNumber.h"
#include "features/chat/api/ServerObjects.h"
#include "features/chat/store/ChatDatabase.h"
#include "features/chat/store/OutboxRows.h"
#include "features/chat/store/SyncStateRows.h"
#include "features/chat/store/TicketRows.h"
#include "features/chat/sync/NewMessageCursor.h"

#include <QCoroFuture>

namespace {

using Json = nlohmann::ordered_json;

const QString terminalIdKey = QStringLiteral("terminal_id");
const QString changeCursorKey = QStringLiteral("last_change_seq");
const QString quickMessagesKey = QStringLiteral("quick_messages");
const QString httpTag = QStringLiteral("http");

/// One page of the change feed as applied: the cursor after it, or the failure that stopped it.
struct ChangePage
{
    qint64 cursor = 0;
    std::exception_ptr failure;
};

/// Where the change feed starts: its cursor and the stored history before it runs.
struct ChangeStart
{
    qint64 cursor = 0;
    ServerSaver::History history;
};

} // namespace

ChatSync::ChatSync(ChatDatabase &database, ApiClient &api, QObject *parent)
    : QObject(parent)
    , _database(&database)
    , _client(&api)
    , _api(api)
    , _saver(database)
    , _older(database, _api)
{}

void ChatSync::stillHere(const QPointer<ChatSync> &self)
{
    if (!self || !self->_database || !self->_client)
        throw std::runtime_error("chat sync closed");
}

QCoro::Task<> ChatSync::bindTo(QString terminalId)
{
    auto binding = _database->transaction([terminalId](ChatStore &store) {
        if (SyncStateRows::get(store, terminalIdKey) != terminalId) {
            store.wipe();
            SyncStateRows::set(store, terminalIdKey, terminalId);
        }
        NewMessageCursor::initialise(store);
        OutboxRows::requeueInterrupted(store);
    });
    co_await binding;
}

QCoro::Task<> ChatSync::sync()
{
    QPointer<ChatSync> self(this);
    co_await _syncNewMessages();
    stillHere(self);
    co_await _syncChanges();
    stillHere(self);
    co_await _syncTickets();
    // A long backlog passes through the heap page by page; none of it stays in memory.
    HeapRelease::releaseSoon();
}

QCoro::Task<> ChatSync::_syncNewMessages()
{
    QPointer<ChatSync> self(this);
    std::optional<qint64> cursor = co_await _database->run(&NewMessageCursor::next);
    stillHere(self);
    Json received = co_await _api.newMessages(cursor);
    stillHere(self);
    for (int page = 1;; ++page) {
        const bool full = received.size() >= size_t(ChatApi::newPageSize);
        const std::optional<qint64> after = cursor;
        // The next page starts where this one ends, which can be read off it before it is
        // stored: that request travels while this page is written. It is asked for only where
        // the loop below would ask for it, and followed only from the cursor this page really
        // stored; when storing fails it is left to run out unread.
        std::optional<qint64> ahead;
        std::optional<QCoro::Task<Json>> next;
        if (after && full && page < _newPageLimit) {
            ahead = highestSequence(received, "server_seq");
            if (ahead && *ahead > *after)
                next = _api.newMessages(ahead);
        }
        auto pageJob =
            _database->transaction([list = std::move(received), after](ChatStore &store) {
                return NewMessageCursor::store(store, list, after);
            });
        const NewMessageCursor::Page stored = co_await pageJob;
        stillHere(self);
        if (stored.failure)
            ServerSaver::raise(stored.failure);
        // Without `after` the server answered with its newest page; what lies before it is older
        // history, paged in separately.
        if (!after || !full)
            break;
        if (!stored.cursor || *stored.cursor <= *after) {
            AppLog::warn(httpTag, QStringLiteral("новые сообщения: полная страница после %1 не "
                                                 "продвинула курсор, остальное при следующей "
                                                 "синхронизации")
                                      .arg(*after));
            break;
        }
        if (page >= _newPageLimit) {
            AppLog::warn(httpTag, QStringLiteral("новые сообщения: %1 полных страниц подряд, "
                                                 "остальное при следующей синхронизации")
                                      .arg(page));
            break;
        }
        cursor = stored.cursor;
        if (!next || ahead != cursor)
            next = _api.newMessages(cursor);
        received = co_await *next;
        stillHere(self);
    }
}

QCoro::Task<> ChatSync::_syncChanges()
{
    QPointer<ChatSync> self(this);
    // The stored history is taken once, before the feed runs: changes inside it may fill holes,
    // changes above it wait for the next page of new messages.
    const ChangeStart start = co_await _database->run([](ChatStore &store) {
        ChangeStart begin;
        const std::optional<QString> stored = SyncStateRows::get(store, changeCursorKey);
        bool valid = false;
        begin.cursor = stored ? stored->toLongLong(&valid) : 0;
        if (!valid)
            begin.cursor = 0;
        begin.history = ServerSaver::History::of(store);
        return begin;
    });
    stillHere(self);
    qint64 cursor = start.cursor;

    ChatApi::ChangePage response = co_await _api.changes(cursor);
    stillHere(self);
    for (;;) {
        const bool empty = response.changes.empty();
        const bool more = response.hasMore;
        // As with new messages: the next page is asked for while this one is applied, from the
        // change this page ends with, and read only once this page and its cursor are stored.
        std::optional<qint64> ahead;
        std::optional<QCoro::Task<ChatApi::ChangePage>> next;
        if (!empty && more) {
            ahead = highestSequence(response.changes, "change_seq");
            if (ahead && *ahead > cursor)
                next = _api.changes(*ahead);
        }
        // The page and its cursor go in one transaction: the cursor is written only when the
        // whole page was applied, so a failing page is fetched again next time.
        auto pageJob = _database->transaction([changes = std::move(response.changes), from = cursor,
                                               history = start.history](ChatStore &store) {
            ChangePage page;
            page.cursor = from;
            for (const Json &change : changes) {
                try {
                    const std::optional<qint64> seq =
                        sequenceNumber(change, "change_seq", QStringLiteral("изменение"));
                    ServerSaver::applyChangeTo(store, change, history);
                    // The cursor only moves forward, whatever order the server answered in.
                    if (seq && *seq > page.cursor)
                        page.cursor = *seq;
                } catch (...) {
                    page.failure = std::current_exception();
                    return page;
                }
            }
            SyncStateRows::set(store, changeCursorKey, QString::number(page.cursor));
            return page;
        });
        const ChangePage applied = co_await pageJob;
        stillHere(self);
        if (applied.failure)
            ServerSaver::raise(applied.failure);
        if (empty || !more)
            break;
        if (applied.cursor <= cursor) {
            // A server that keeps promising more without moving on would be asked for ever.
            AppLog::warn(httpTag, QStringLiteral("лента изменений: сервер обещал ещё, но "
                                                 "change_seq не продвинулся дальше %1; остальное "
                                                 "при следующей синхронизации")
                                      .arg(cursor));
            break;
        }
        cursor = applied.cursor;
        if (!next || ahead != cursor)
            next = _api.changes(cursor);
        response = co_await *next;
        stillHere(self);
    }
}

QCoro::Task<> ChatSync::_syncTickets()
{
    QPointer<ChatSync> self(this);
    Json tickets = co_await _api.tickets();
    stillHere(self);
    co_await _saver.saveTickets(std::move(tickets));
}

QCoro::Task<> ChatSync::markRead()
{
    QPointer<ChatSync> self(this);
    const std::optional<qint64> last = co_await _database->run(&NewMessageCursor::readUpTo);
    stillHere(self);
    if (!last)
        co_return;
    co_await _api.markRead(*last);
}

QCoro::Task<bool> ChatSync::loadOlder()
{
    QPointer<ChatSync> self(this);
    const std::optional<bool> paged = co_await _older.loadNext();
    stillHere(self);
    if (paged)
        co_return *paged;
    co_await sync();
    co_return true;
}

QCoro::Task<> ChatSync::loadTicket(QString ticketId)
{
    QPointer<ChatSync> self(this);
    Json thread = co_await _api.ticketMessages(ticketId);
    stillHere(self);
    co_await _saver.saveMessages(std::move(thread));
}

QCoro::Task<> ChatSync::syncQuickMessages()
{
    QPointer<ChatSync> self(this);
    try {
        const std::vector<QuickMessage> list = co_await _api.quickMessages();
        stillHere(self);
        const QString text = QString::fromStdString(ServerObjects::quickMessagesJson(list).dump());
        auto stored = _database->run(
            [text](ChatStore &store) { SyncStateRows::set(store, quickMessagesKey, text); });
        co_await stored;
    } catch (const ServerDataError &error) {
        AppLog::warn(QStringLiteral("error"), error.message());
    } catch (...) {
        // The stored list stays in force; the request itself was logged by the API client.
    }
}

WatchedQuery<std::vector<QuickMessage>> ChatSync::watchQuickMessages() const
{
    return _database->watch<std::vector<QuickMessage>>(ChatTable::syncState, [](ChatStore &store) {
        const std::optional<QString> text = SyncStateRows::get(store, quickMessagesKey);
        if (!text)
            return std::vector<QuickMessage>();
        return ServerObjects::quickMessagesFrom(*text).value_or(std::vector<QuickMessage>());
    });
}

WatchedQuery<int> ChatSync::watchWaitingToSend() const
{
    return _database->watch<int>(ChatTable::messages, &OutboxRows::waitingToSendCount);
}

WatchedQuery<std::vector<LocalTicket>> ChatSync::watchTickets() const
{
    return _database->watch<std::vector<LocalTicket>>(ChatTable::tickets,
                                                      &TicketRows::byLastMessage);
}
