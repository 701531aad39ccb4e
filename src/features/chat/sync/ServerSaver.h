#pragma once

#include "features/chat/api/ServerObjects.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

class ChatDatabase;
class ChatStore;

/// Writes what the server sent into the store: lists of server messages and tickets, and one
/// change. Each object is decoded and stored in its own savepoint on the database thread, a list
/// in one transaction (one disk sync); a bad object raises `ServerDataError` (logged under
/// "error") and leaves the objects before it stored. Used by the sync and by pushed events; the
/// outbox raises through it what storing a delivery's answer met.
class ServerSaver
{
public:
    using Json = nlohmann::ordered_json;

    /// The database must outlive every call.
    explicit ServerSaver(ChatDatabase &database);

    /// Stores each object of a list of server messages, in order.
    QCoro::Task<> saveMessages(Json messages);
    /// Stores each object of a list of server tickets, in order.
    QCoro::Task<> saveTickets(Json tickets);
    /// The stored history a change may fill a hole in: from the lowest to the highest stored
    /// sequence number.
    struct History
    {
        std::optional<qint64> lowest;
        std::optional<qint64> highest;

        bool holds(qint64 seq) const
        {
            return lowest && highest && seq >= *lowest && seq <= *highest;
        }
        static History of(ChatStore &store);
    };

    /// Applies one change object to the message it names, when the store holds that message or
    /// the change falls inside `history` (taken before the caller began); inside a database job.
    /// A `server_seq` that is not an integer raises.
    static void applyChangeTo(ChatStore &store, const Json &change, const History &history);
    /// The same for a change already decoded; its message's failure raises only if it applies.
    static void applyChangeTo(ChatStore &store, const ServerChange &change, const History &history);
    /// Stores a decoded list of server messages inside a database job, in one transaction, each in
    /// its own savepoint; answers the first failure (of decoding or of storing) instead of raising
    /// it, with the messages before it stored.
    static std::exception_ptr storeDecoded(ChatStore &store,
                                           const ServerObjects::DecodedMessages &list);
    /// Logs a server object of the wrong shape under "error" and raises every failure again.
    [[noreturn]] static void raise(std::exception_ptr failure);

private:
    ChatDatabase &database();

    QPointer<ChatDatabase> _database;
};
