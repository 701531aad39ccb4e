#include "features/chat/outbox/DeliveredAnswer.h"

#include "features/chat/api/ServerObjects.h"
#include "features/chat/store/AttachmentRows.h"
#include "features/chat/store/ChatStore.h"
#include "features/chat/store/MessageRows.h"
#include "features/chat/store/TicketRows.h"

namespace DeliveredAnswer {

Outcome store(ChatStore &store, const QString &localId, const ChatApi::Delivered &answer,
              const QStringList &copies, const OutboxRows::Position &after)
{
    Outcome outcome;
    try {
        outcome.failure = store.transaction([&](ChatStore &s) -> std::exception_ptr {
            AttachmentRows::rebind(s, localId, answer.messageId);
            MessageRows::saveFromServer(s, ServerObjects::message(answer.message));
            std::exception_ptr ticket;
            try {
                TicketRows::upsert(s, ServerObjects::ticket(answer.ticket));
            } catch (...) {
                ticket = std::current_exception();
            }
            // The rows let go before the files go: a run that ends between the two leaves files
            // nobody names, which the next start sweeps, never a row pointing at nothing.
            outcome.released = OutboxRows::forgetCopies(s, answer.messageId, copies);
            if (!outcome.released.isEmpty())
                outcome.inUse = OutboxRows::filesInUse(s);
            return ticket;
        });
    } catch (...) {
        outcome = Outcome{std::current_exception(), {}, {}, std::nullopt};
        return outcome;
    }
    if (!outcome.failure)
        outcome.next = OutboxRows::claimNext(store, after);
    return outcome;
}

} // namespace DeliveredAnswer
