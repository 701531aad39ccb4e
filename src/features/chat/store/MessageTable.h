/*
 * Ties each column of the table to a member of the full row and to the matching member of the
 * patch, so that selects, reads and partial writes share one list. It holds only compile-time
 * constants and is passed as a template argument to the `TableColumns` functions.
 */
#pragma once

#include "features/chat/domain/LocalMessage.h"
#include "features/chat/store/TableColumns.h"

/// `local_messages`: every message of this terminal's conversation, the cashier's undelivered
/// ones too.
struct MessageTable
{
    using Row = LocalMessage;
    using Patch = MessagePatch;
    using C = TableColumns::Columns<Row, Patch>;
    static constexpr ChatTable table = ChatTable::messages;
    static constexpr const char *name = "local_messages";
    static constexpr const char *key = "id";
    // `RowWriter` keeps column positions as bits below bit 32 of its cache key, so the list must
    // not outgrow 32 entries; it has 15. `OutboxRows::claimNext` also relies on the count to find
    // the extra column it selects behind these.
    static constexpr auto columns = std::tuple{
        C::text("id", &Row::id, &Patch::id),
        C::text("client_message_id", &Row::clientMessageId, &Patch::clientMessageId),
        C::text("ticket_id", &Row::ticketId, &Patch::ticketId),
        C::integer("ticket_number", &Row::ticketNumber, &Patch::ticketNumber),
        C::text("author_kind", &Row::authorKind, &Patch::authorKind),
        C::text("author_name", &Row::authorName, &Patch::authorName),
        C::text("body", &Row::body, &Patch::body),
        C::text("system_type", &Row::systemType, &Patch::systemType),
        C::integer("server_seq", &Row::serverSeq, &Patch::serverSeq),
        C::enumeration("status", &Row::status, &Patch::status),
        C::text("error", &Row::error, &Patch::error),
        C::time("created_at", &Row::createdAt, &Patch::createdAt),
        C::time("edited_at", &Row::editedAt, &Patch::editedAt),
        C::boolean("deleted", &Row::deleted, &Patch::deleted, "0"),
        C::text("quick_code", &Row::quickCode, &Patch::quickCode),
    };
};
