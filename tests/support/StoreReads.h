#pragma once

#include "features/chat/store/AttachmentTable.h"
#include "features/chat/store/ChatStore.h"
#include "features/chat/store/MessageTable.h"
#include "features/chat/store/TicketTable.h"

#include <algorithm>
#include <vector>

/// Whole-table reads that only tests and benchmarks make (the program reads windows and named
/// rows), inside a database job.
namespace StoreReads {

/// Every message in feed order: delivered ones by `server_seq`, then local ones by `created_at`.
inline std::vector<LocalMessage> messagesInFeedOrder(ChatStore &store)
{
    // Sorted here rather than by SQLite: its sorter copies whole rows and took longer than
    // reading them.
    auto s = store.connection().prepare(TableColumns::selectAll<MessageTable>());
    std::vector<LocalMessage> rows = TableColumns::readAll<MessageTable>(s);
    const auto before = [](const LocalMessage &a, const LocalMessage &b) {
        if (a.serverSeq.has_value() != b.serverSeq.has_value())
            return a.serverSeq.has_value();
        if (a.serverSeq != b.serverSeq)
            return *a.serverSeq < *b.serverSeq;
        return a.createdAt < b.createdAt;
    };
    std::stable_sort(rows.begin(), rows.end(), before);
    return rows;
}

/// The messages waiting for delivery (`queued` or `failed`), oldest first.
inline std::vector<LocalMessage> outgoing(ChatStore &store)
{
    auto s = store.connection().prepare(TableColumns::selectAll<MessageTable>() +
                                        " WHERE \"status\" IN ('queued', 'failed') "
                                        "ORDER BY \"created_at\"");
    return TableColumns::readAll<MessageTable>(s);
}

/// Every attachment, in row order.
inline std::vector<LocalAttachment> allAttachments(ChatStore &store)
{
    auto s = store.connection().prepare(TableColumns::selectAll<AttachmentTable>());
    return TableColumns::readAll<AttachmentTable>(s);
}

} // namespace StoreReads
