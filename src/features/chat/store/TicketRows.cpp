/*
 * Writes ticket patches and reads the tickets back, with the SQL derived from the column list in
 * `TicketTable`.
 */
#include "features/chat/store/TicketRows.h"

#include "features/chat/store/ChatStore.h"
#include "features/chat/store/TicketTable.h"

namespace TicketRows {

void upsert(ChatStore &store, const TicketPatch &row)
{
    const int rows = store.writer().upsert(TableColumns::layoutOf<TicketTable>(),
                                           TableColumns::present<TicketTable>(row));
    store.changed(ChatTable::tickets, rows);
}

std::vector<LocalTicket> byLastMessage(ChatStore &store)
{
    // Built once, on the first call: the column list is fixed at compile time, so the text never
    // varies.
    static const QByteArray sql =
        TableColumns::selectAll<TicketTable>() + " ORDER BY \"last_message_at\" DESC";
    auto s = store.connection().prepare(sql);
    return TableColumns::readAll<TicketTable>(s);
}

} // namespace TicketRows
