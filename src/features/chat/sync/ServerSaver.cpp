#include "features/chat/sync/ServerSaver.h"

#include "core/AppLog.h"
#include "features/chat/api/ServerObjects.h"
#include "features/chat/store/ChatDatabase.h"
#include "features/chat/store/MessageRows.h"
#include "features/chat/store/TicketRows.h"

#include <QCoroFuture>
#include <functional>

namespace {

using Json = nlohmann::ordered_json;

const QString errorTag = QStringLiteral("error");

void storeServerMessage(ChatStore &store, const Json &object)
{
    MessageRows::saveFromServer(store, ServerObjects::message(object));
}

void storeTicket(ChatStore &store, const Json &object)
{
    TicketRows::upsert(store, ServerObjects::ticket(object));
}

/// Runs `save` for each object; given to `ChatDatabase::transaction`, so the whole list costs one
/// disk sync and a failing object still leaves the ones before it stored. Each save decodes before
/// it writes and writes in one savepoint (or one statement), so no savepoint of its own is needed.
/// Answers the failure instead of throwing it, so the transaction commits what went well.
auto eachInOneTransaction(Json objects, std::function<void(ChatStore &, const Json &)> save)
{
    return [objects = std::move(objects), save](ChatStore &store) -> std::exception_ptr {
        for (const Json &object : objects) {
            try {
                save(store, object);
            } catch (...) {
                return std::current_exception();
            }
        }
        return nullptr;
    };
}

Json listOrFail(Json list, const char *what)
{
    if (!list.is_array())
        ServerSaver::raise(
            std::make_exception_ptr(ServerDataError(QString::fromUtf8(what), QStringLiteral("data"),
                                                    QStringLiteral("должно быть списком"))));
    return list;
}

} // namespace

ServerSaver::ServerSaver(ChatDatabase &database)
    : _database(&database)
{}

ChatDatabase &ServerSaver::database()
{
    if (!_database)
        throw std::runtime_error("chat store closed");
    return *_database;
}

void ServerSaver::raise(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const ServerDataError &error) {
        AppLog::warn(errorTag, error.message());
        throw;
    }
}

/// Stores every object of `list` (a JSON array, named `what` in errors) in one transaction and
/// raises the first failure here, on the caller's side.
static QCoro::Task<> saveListOrRaise(ChatDatabase &database, Json list, const char *what,
                                     std::function<void(ChatStore &, const Json &)> save)
{
    Json objects = listOrFail(std::move(list), what);
    auto job = database.transaction(eachInOneTransaction(std::move(objects), std::move(save)));
    const std::exception_ptr failure = co_await job;
    if (failure)
        ServerSaver::raise(failure);
}

QCoro::Task<> ServerSaver::saveMessages(Json messages)
{
    co_await saveListOrRaise(database(), std::move(messages), "список сообщений",
                             storeServerMessage);
}

QCoro::Task<> ServerSaver::saveTickets(Json tickets)
{
    co_await saveListOrRaise(database(), std::move(tickets), "список заявок", storeTicket);
}

ServerSaver::History ServerSaver::History::of(ChatStore &store)
{
    return History{MessageRows::firstServerSeq(store), MessageRows::lastServerSeq(store)};
}

void ServerSaver::applyChangeTo(ChatStore &store, const Json &change, const History &history)
{
    applyChangeTo(store, ServerObjects::change(change), history);
}

void ServerSaver::applyChangeTo(ChatStore &store, const ServerChange &change,
                                const History &history)
{
    // A change is applied to a message the store holds, and also to one that lies inside the
    // stored history (between the lowest and the highest stored sequence number) but is missing
    // from it: a hole, such as a reply written while the push connection was down next to
    // messages that did arrive. Below the lowest is older history, left to paging back; above
    // the highest is a message newer than the last page, left to the next page of new messages
    // (stored here, it would sit beyond messages not fetched yet).
    const bool inHistory = change.serverSeq && history.holds(*change.serverSeq);
    if (inHistory || MessageRows::contains(store, change.id))
        MessageRows::saveFromServer(store, change.message.value());
    else
        store.noteUnstoredChange(); // an older page fetched before it holds the old version
}

std::exception_ptr ServerSaver::storeDecoded(ChatStore &store,
                                             const ServerObjects::DecodedMessages &list)
{
    return store.transaction([&list](ChatStore &s) -> std::exception_ptr {
        for (const ServerMessage &message : list.messages) {
            try {
                MessageRows::saveFromServer(s, message);
            } catch (...) {
                return std::current_exception();
            }
        }
        return list.failure;
    });
}
