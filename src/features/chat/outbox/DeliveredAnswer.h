#pragma once

#include "features/chat/api/ChatApi.h"
#include "features/chat/store/OutboxRows.h"

#include <QStringList>
#include <exception>
#include <optional>

class ChatStore;

/// Storing the server's answer to a delivered message.
namespace DeliveredAnswer {

/// What storing the answer to a delivery left: the failure that ends the loop (without one, the
/// next message is taken), the copies the rows let go of and the files the store still names.
struct Outcome
{
    std::exception_ptr failure;
    QStringList released;
    QStringList inUse;
    std::optional<OutboxRows::Claimed> next;
};

/// The server's answer, in one transaction: the staged files move onto the server's message id,
/// the server's copy takes the local row's place (its rows of the files keep the cashier's copies
/// by the upload ids) and the ticket is stored; then the rows let go of the client's own copies
/// among `copies`. An answer whose message cannot be read stores none of it, so the local row
/// keeps its files; one whose ticket cannot be read keeps the message. Then, in a transaction of
/// its own, the next message after `after` is taken.
Outcome store(ChatStore &store, const QString &localId, const ChatApi::Delivered &answer,
              const QStringList &copies, const OutboxRows::Position &after);

} // namespace DeliveredAnswer
