#include "features/chat/realtime/ChatEvents.h"

#include "core/AppLog.h"
#include "core/JsonRead.h"
#include "features/chat/api/ServerObjects.h"
#include "features/chat/store/AttachmentRows.h"
#include "features/chat/store/ChatDatabase.h"
#include "features/chat/store/MessageRows.h"
#include "features/chat/store/TicketRows.h"
#include "features/chat/sync/SequenceNumber.h"
#include "features/chat/sync/ServerSaver.h"

#include <QCoroFuture>

namespace {

using Json = nlohmann::ordered_json;

[[noreturn]] void wrongShape(const QString &event, const QString &member, const QString &problem)
{
    ServerDataError error(event, member, problem);
    AppLog::warn(QStringLiteral("error"), error.message());
    throw error;
}

/// One step of an event's job: what it threw, so that the steps before it still commit.
template <typename F> std::exception_ptr failureOf(F &&step)
{
    try {
        step();
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

void storeTicket(ChatStore &store, const Json &payload)
{
    TicketRows::upsert(store, ServerObjects::ticket(JsonRead::member(payload, "ticket")));
}

} // namespace

ChatEvents::ChatEvents(ChatDatabase &database, QObject *parent)
    : QObject(parent)
    , _database(&database)
{}

QCoro::Task<> ChatEvents::copyFromServer(Work work)
{
    if (!_database)
        throw std::runtime_error("chat store closed");
    // Everything an event carries is already on the server: its commit need not wait for the
    // disk (see WriteDurability), and one job per event keeps it to one hop to the worker.
    auto job = _database->transaction(std::move(work), WriteDurability::serverCopy);
    const std::exception_ptr failure = co_await job;
    if (failure)
        ServerSaver::raise(failure);
}

QCoro::Task<> ChatEvents::apply(QString name, Json payload)
{
    if (name == QLatin1String("MessageCreated")) {
        // The message first, in its own savepoint: a ticket of the wrong shape fails the event
        // after the message is stored.
        Work work = [payload = std::move(payload)](ChatStore &store) {
            const Json &message = JsonRead::member(payload, "message");
            if (auto failure = failureOf(
                    [&] { MessageRows::saveFromServer(store, ServerObjects::message(message)); }))
                return failure;
            return failureOf([&] { storeTicket(store, payload); });
        };
        co_await copyFromServer(std::move(work));
    } else if (name == QLatin1String("TicketCreated") ||
               name == QLatin1String("TicketStatusChanged")) {
        Work work = [payload = std::move(payload)](ChatStore &store) {
            return failureOf([&] { storeTicket(store, payload); });
        };
        co_await copyFromServer(std::move(work));
    } else if (name == QLatin1String("MessageUpdated")) {
        Work work = [payload = std::move(payload)](ChatStore &store) {
            const Json &change = JsonRead::member(payload, "message");
            return failureOf([&] {
                ServerSaver::applyChangeTo(store, change, ServerSaver::History::of(store));
            });
        };
        co_await copyFromServer(std::move(work));
    } else if (name == QLatin1String("MessageRead")) {
        const Json &by = JsonRead::member(payload, "by");
        if (!(by.is_string() && by.get<std::string>() == "support"))
            co_return;
        // An integer only: a fraction or a text would mark messages read that it does not name.
        const QString what = QStringLiteral("событие MessageRead");
        std::optional<qint64> upTo;
        try {
            upTo = sequenceNumber(payload, "up_to_seq", what);
        } catch (const ServerDataError &error) {
            AppLog::warn(QStringLiteral("error"), error.message());
            throw;
        }
        if (!upTo)
            wrongShape(what, QStringLiteral("up_to_seq"), QStringLiteral("должно быть числом"));
        Work work = [upTo = *upTo](ChatStore &store) {
            MessageRows::markOwnRead(store, upTo);
            return std::exception_ptr();
        };
        co_await copyFromServer(std::move(work));
    } else if (name == QLatin1String("AttachmentReady")) {
        const std::optional<QString> owner = JsonRead::textAt(payload, "message_id");
        if (!owner)
            wrongShape(QStringLiteral("событие AttachmentReady"), QStringLiteral("message_id"),
                       QStringLiteral("должно быть строкой"));
        Work work = [owner = *owner, payload = std::move(payload)](ChatStore &store) {
            return failureOf([&] {
                AttachmentPatch row =
                    ServerObjects::attachment(JsonRead::member(payload, "attachment"));
                row.messageId = owner;
                // The server's file replaces any copy of ours.
                row.localPath = std::nullopt;
                AttachmentRows::upsert(store, row);
            });
        };
        co_await copyFromServer(std::move(work));
    }
}
