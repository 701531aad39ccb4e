#include "features/chat/sync/ServerSaver.h"

#include "core/AppLog.h"
#include "core/JsonRead.h"
#include "features/chat/api/ServerObjects.h"
#include "features/chat/store/ChatDatabase.h"

#include <QCoroFuture>
#include <functional>

namespace {

using Json = nlohmann::ordered_json;

const QString errorTag = QStringLiteral("error");

void storeServerMessage(ChatStore &store, const Json &object)
{
    store.saveServerMessage(ServerObjects::message(object));
}

void storeTicket(ChatStore &store, const Json &object)
{
    store.upsert(ServerObjects::ticket(object));
}

/// Runs `save` for each object, a savepoint per object; given to `ChatDatabase::transaction`, so
/// the whole list costs one disk sync and a failing object still leaves the ones before it
/// stored. Answers the failure instead of throwing it, so the transaction commits what went well.
auto eachInOneTransaction(Json objects, std::function<void(ChatStore &, const Json &)> save)
{
    return [objects = std::move(objects), save](ChatStore &store) -> std::exception_ptr {
        for (const Json &object : objects) {
            try {
                store.transaction([&](ChatStore &s) { save(s, object); });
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

/// Runs `work` on the database thread and raises what it threw here, on the caller's side.
static QCoro::Task<> runOrRaise(ChatDatabase &database, std::function<void(ChatStore &)> work)
{
    auto job = database.run([work = std::move(work)](ChatStore &store) -> std::exception_ptr {
        try {
            work(store);
        } catch (...) {
            return std::current_exception();
        }
        return nullptr;
    });
    const std::exception_ptr failure = co_await job;
    if (failure)
        ServerSaver::raise(failure);
}

QCoro::Task<> ServerSaver::saveMessages(Json messages)
{
    Json list = listOrFail(std::move(messages), "список сообщений");
    auto job = database().transaction(eachInOneTransaction(std::move(list), storeServerMessage));
    const std::exception_ptr failure = co_await job;
    if (failure)
        raise(failure);
}

QCoro::Task<> ServerSaver::saveMessage(Json message)
{
    Json batch = Json::array();
    batch.push_back(std::move(message));
    co_await saveMessages(std::move(batch));
}

QCoro::Task<> ServerSaver::saveTickets(Json tickets)
{
    Json list = listOrFail(std::move(tickets), "список заявок");
    auto job = database().transaction(eachInOneTransaction(std::move(list), storeTicket));
    const std::exception_ptr failure = co_await job;
    if (failure)
        raise(failure);
}

QCoro::Task<> ServerSaver::saveTicket(Json ticket)
{
    return runOrRaise(
        database(), [ticket = std::move(ticket)](ChatStore &store) { storeTicket(store, ticket); });
}

QCoro::Task<> ServerSaver::saveAttachment(QString messageId, Json attachment,
                                          std::optional<QString> localPath)
{
    return runOrRaise(database(),
                      [messageId, attachment = std::move(attachment), localPath](ChatStore &store) {
                          LocalAttachmentsCompanion row = ServerObjects::attachment(attachment);
                          row.messageId = messageId;
                          row.localPath = localPath;
                          store.upsert(row);
                      });
}

QCoro::Task<> ServerSaver::applyChange(Json change)
{
    return runOrRaise(database(), [change = std::move(change)](ChatStore &store) {
        store.transaction([&](ChatStore &s) { applyChangeTo(s, change, s.firstServerSeq()); });
    });
}

void ServerSaver::applyChangeTo(ChatStore &store, const Json &change,
                                std::optional<qint64> oldestStored)
{
    // A change is applied to a message the store holds, and also to one that falls inside the
    // stored history (its sequence number is not below the oldest stored one) but is missing
    // from it. The second case is a hole, not older history: a reply support wrote while the
    // push connection was down, followed by the cashier's own message, whose sequence number
    // then moved the new-message cursor past the reply. Older history stays for `loadOlder`.
    const Json &id = JsonRead::member(change, "id");
    if (!id.is_string())
        throw ServerDataError(QStringLiteral("изменение"), QStringLiteral("id"),
                              QStringLiteral("должно быть строкой"));
    const Json &seq = JsonRead::member(change, "server_seq");
    const bool inHistory =
        oldestStored && seq.is_number_integer() && seq.get<qint64>() >= *oldestStored;
    if (inHistory || store.hasMessage(QString::fromStdString(id.get<std::string>())))
        storeServerMessage(store, change);
}
