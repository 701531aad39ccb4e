#include "features/chat/sync/ChatSync.h"

#include "core/ApiClient.h"
#include "core/AppLog.h"
#include "core/JsonRead.h"
#include "features/chat/api/ServerObjects.h"
#include "features/chat/store/ChatDatabase.h"

#include <QCoroFuture>
#include <cmath>

namespace {

using Json = nlohmann::ordered_json;

const QString terminalIdKey = QStringLiteral("terminal_id");
const QString changeCursorKey = QStringLiteral("last_change_seq");
const QString quickMessagesKey = QStringLiteral("quick_messages");

/// One page of the change feed as applied: the cursor after it, or the failure that stopped it.
struct ChangePage
{
    qint64 cursor = 0;
    std::exception_ptr failure;
};

} // namespace

ChatSync::ChatSync(ChatDatabase &database, ApiClient &api, QObject *parent)
    : QObject(parent)
    , _database(&database)
    , _client(&api)
    , _api(api)
    , _saver(database)
{}

void ChatSync::stillHere(const QPointer<ChatSync> &self)
{
    if (!self || !self->_database || !self->_client)
        throw std::runtime_error("chat sync closed");
}

QCoro::Task<> ChatSync::bindTo(QString terminalId)
{
    auto binding = _database->transaction([terminalId](ChatStore &store) {
        if (store.getSync(terminalIdKey) != terminalId) {
            store.wipe();
            store.setSync(terminalIdKey, terminalId);
        }
        store.requeueInterrupted();
    });
    co_await binding;
}

QCoro::Task<> ChatSync::sync()
{
    QPointer<ChatSync> self(this);
    const std::optional<qint64> last = co_await _database->lastServerSeq();
    stillHere(self);
    Json received = co_await _api.newMessages(last);
    stillHere(self);
    co_await _saver.saveMessages(std::move(received));
    stillHere(self);
    co_await _syncChanges();
    stillHere(self);
    co_await _syncTickets();
}

QCoro::Task<> ChatSync::_syncChanges()
{
    QPointer<ChatSync> self(this);
    const std::optional<QString> stored = co_await _database->getSync(changeCursorKey);
    stillHere(self);
    bool valid = false;
    qint64 cursor = stored ? stored->toLongLong(&valid) : 0;
    if (!valid)
        cursor = 0;

    for (;;) {
        ChatApi::ChangePage response = co_await _api.changes(cursor);
        stillHere(self);
        const bool empty = response.changes.empty();
        const bool more = response.hasMore;
        // The page and its cursor go in one transaction: the cursor is written only when the
        // whole page was applied, so a failing page is fetched again next time.
        auto pageJob = _database->transaction(
            [changes = std::move(response.changes), start = cursor](ChatStore &store) {
                ChangePage page;
                page.cursor = start;
                const std::optional<qint64> oldest = store.firstServerSeq();
                for (const Json &change : changes) {
                    try {
                        store.transaction(
                            [&](ChatStore &s) { ServerSaver::applyChangeTo(s, change, oldest); });
                    } catch (...) {
                        page.failure = std::current_exception();
                        return page;
                    }
                    const Json &seq = JsonRead::member(change, "change_seq");
                    if (seq.is_number())
                        page.cursor = qint64(std::trunc(seq.get<double>()));
                }
                store.setSync(changeCursorKey, QString::number(page.cursor));
                return page;
            });
        const ChangePage applied = co_await pageJob;
        stillHere(self);
        if (applied.failure)
            ServerSaver::raise(applied.failure);
        cursor = applied.cursor;
        if (empty || !more)
            break;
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
    const std::optional<qint64> last = co_await _database->lastServerSeq();
    stillHere(self);
    if (!last)
        co_return;
    co_await _api.markRead(*last);
}

QCoro::Task<bool> ChatSync::loadOlder()
{
    QPointer<ChatSync> self(this);
    const std::optional<qint64> first = co_await _database->firstServerSeq();
    stillHere(self);
    if (!first) {
        co_await sync();
        co_return true;
    }
    Json page = co_await _api.olderMessages(*first);
    stillHere(self);
    const bool any = !page.empty();
    co_await _saver.saveMessages(std::move(page));
    co_return any;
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
        co_await _database->setSync(quickMessagesKey, text);
    } catch (const ServerDataError &error) {
        AppLog::warn(QStringLiteral("error"), error.message());
    } catch (...) {
        // The stored list stays in force; the request itself was logged by the API client.
    }
}

WatchedQuery<std::vector<QuickMessage>> ChatSync::watchQuickMessages() const
{
    return _database->watch<std::vector<QuickMessage>>(ChatTable::syncState, [](ChatStore &store) {
        const std::optional<QString> text = store.getSync(quickMessagesKey);
        if (!text)
            return std::vector<QuickMessage>();
        return ServerObjects::quickMessagesFrom(*text).value_or(std::vector<QuickMessage>());
    });
}

WatchedQuery<std::vector<LocalMessage>> ChatSync::watch() const
{
    return _database->watchMessages();
}

QFuture<std::vector<LocalMessage>> ChatSync::newest(int count) const
{
    return _database->newestMessages(count);
}

WatchedQuery<std::vector<LocalTicket>> ChatSync::watchTickets() const
{
    return _database->watchTickets();
}

WatchedQuery<std::vector<LocalAttachment>> ChatSync::watchAttachments() const
{
    return _database->watchAttachments();
}
