#include "features/chat/realtime/ChatEvents.h"

#include "features/chat/store/AttachmentRows.h"
#include "features/chat/store/ChatDatabase.h"
#include "features/chat/store/MessageRows.h"
#include "features/chat/store/TicketRows.h"
#include "features/chat/sync/ServerSaver.h"

#include <QCoroFuture>

namespace {

using Work = ChatEvents::Work;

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

Work writesOf(Pushed::MessageCreated event)
{
    // The message first, in its own savepoint: a ticket of the wrong shape fails the event
    // after the message is stored.
    return [event = std::move(event)](ChatStore &store) {
        if (auto failure = failureOf([&] { MessageRows::saveFromServer(store, event.message); }))
            return failure;
        return failureOf([&] { TicketRows::upsert(store, event.ticket.value()); });
    };
}

Work writesOf(Pushed::MessageUpdated event)
{
    return [event = std::move(event)](ChatStore &store) {
        return failureOf([&] {
            ServerSaver::applyChangeTo(store, event.change, ServerSaver::History::of(store));
        });
    };
}

Work writesOf(Pushed::MessageRead event)
{
    return [upTo = event.upToSeq](ChatStore &store) {
        MessageRows::markOwnRead(store, upTo);
        return std::exception_ptr();
    };
}

Work ticketWrites(TicketPatch ticket)
{
    return [ticket = std::move(ticket)](ChatStore &store) {
        return failureOf([&] { TicketRows::upsert(store, ticket); });
    };
}

Work writesOf(Pushed::TicketCreated event)
{
    return ticketWrites(std::move(event.ticket));
}

Work writesOf(Pushed::TicketStatusChanged event)
{
    return ticketWrites(std::move(event.ticket));
}

Work writesOf(Pushed::AttachmentReady event)
{
    AttachmentPatch row = std::move(event.attachment);
    row.messageId = event.messageId;
    // The server's file replaces any copy of ours.
    row.localPath = std::nullopt;
    return [row = std::move(row)](ChatStore &store) {
        return failureOf([&] { AttachmentRows::upsert(store, row); });
    };
}

[[noreturn]] Work writesOf(Pushed::Malformed event)
{
    ServerSaver::raise(std::make_exception_ptr(std::move(event.error)));
}

// The session's own events and the ignored ones write nothing.
Work writesOf(Pushed::SupportTyping)
{
    return {};
}

Work writesOf(Pushed::SettingsChanged)
{
    return {};
}

Work writesOf(Pushed::TerminalUnpaired)
{
    return {};
}

Work writesOf(Pushed::Ignored)
{
    return {};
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

QCoro::Task<> ChatEvents::apply(Pushed::Event event)
{
    Work work = std::visit([](auto &typed) { return writesOf(std::move(typed)); }, event);
    if (work)
        co_await copyFromServer(std::move(work));
}
