/*
 * Ties the ticket table to its C++ types: an entry of `columns` pairs a column name with the row
 * field and the patch field that hold its value.
 */
#pragma once

#include "features/chat/domain/LocalTicket.h"
#include "features/chat/store/TableColumns.h"

/// `local_tickets`: this terminal's support tickets.
struct TicketTable
{
    using Row = LocalTicket;
    using Patch = TicketPatch;
    using C = TableColumns::Columns<Row, Patch>;
    static constexpr ChatTable table = ChatTable::tickets;
    static constexpr const char *name = "local_tickets";
    static constexpr const char *key = "id";
    // `TicketRows::byLastMessage` spells out "last_message_at" in its ORDER BY, so renaming that
    // column means changing both places.
    static constexpr auto columns = std::tuple{
        C::text("id", &Row::id, &Patch::id),
        C::integer("number", &Row::number, &Patch::number),
        C::text("status", &Row::status, &Patch::status),
        C::text("subject", &Row::subject, &Patch::subject),
        C::text("resolution", &Row::resolution, &Patch::resolution),
        C::time("opened_at", &Row::openedAt, &Patch::openedAt),
        C::time("last_message_at", &Row::lastMessageAt, &Patch::lastMessageAt),
    };
};
