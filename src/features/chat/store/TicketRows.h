#pragma once

#include "features/chat/domain/LocalTicket.h"

#include <vector>

class ChatStore;

/// The `local_tickets` table, inside a database job.
namespace TicketRows {

/// Inserts the ticket, or updates the present columns of the stored one with its id.
void upsert(ChatStore &store, const TicketPatch &row);
/// Every ticket, latest `last_message_at` first.
std::vector<LocalTicket> byLastMessage(ChatStore &store);

} // namespace TicketRows
