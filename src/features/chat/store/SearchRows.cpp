/*
 * Queries the full-text index and turns its rows into search hits. The main query joins each index
 * entry to its message and optional ticket; a second read then fetches the attachments of all
 * found messages together and spreads their names over the hits. Emptying and counting go straight
 * to the index tables through the store's connection.
 */
#include "features/chat/store/SearchRows.h"

#include "features/chat/store/ChatStore.h"
#include "features/chat/store/FeedReads.h"
#include "features/chat/store/MessageTable.h"

#include <QSet>

namespace {

/// Every message column, of the table named `m`.
const QByteArray &messageColumns()
{
    // Built on the first call and kept. The order must stay the table's own, because `find`
    // decodes these columns by position with `TableColumns::read`.
    static const QByteArray list = [] {
        QByteArray names;
        TableColumns::forEachColumn<MessageTable>([&](int index, const auto &column) {
            names += (index > 0 ? ", m.\"" : "m.\"") + QByteArray(column.name) + '"';
        });
        return names;
    }();
    return list;
}

} // namespace

namespace SearchRows {

SearchResult find(ChatStore &store, const QString &expression, int limit)
{
    SearchResult result;
    if (expression.isEmpty() || limit <= 0)
        return result;
    // Newest first in the feed's own order: undelivered messages, then by sequence number.
    static const QByteArray sql =
        "SELECT " + messageColumns() +
        ", t.\"number\", t.\"subject\", t.\"status\" FROM \"search_index\" "
        "JOIN \"search_text\" s ON s.\"row\" = \"search_index\".rowid "
        "JOIN \"local_messages\" m ON m.\"id\" = s.\"message_id\" "
        "LEFT JOIN \"local_tickets\" t ON t.\"id\" = m.\"ticket_id\" "
        "WHERE \"search_index\" MATCH ?1 AND m.\"deleted\" = 0 "
        "ORDER BY m.\"server_seq\" IS NULL DESC, m.\"server_seq\" DESC, m.\"created_at\" DESC, "
        "m.\"id\" DESC LIMIT ?2";
    auto s = store.connection().prepare(sql);
    // One row beyond `limit` is asked for: with a limit of 20, a 21st row only sets `more` and is
    // not returned. Widening to 64 bits first keeps the addition from overflowing at the largest
    // int.
    s.bind(1, expression).bind(2, qint64(limit) + 1);
    // The ticket's number, subject and status follow the message columns, so their positions start
    // at the message table's column count.
    constexpr int ticket = TableColumns::columnCount<MessageTable>;
    QSet<QString> ids;
    while (s.step()) {
        if (int(result.hits.size()) == limit) {
            result.more = true;
            break;
        }
        SearchHit hit;
        hit.message = TableColumns::read<MessageTable>(s);
        hit.ticketNumber = s.optionalInteger(ticket);
        hit.ticketSubject = s.optionalText(ticket + 1);
        // Without a ticket the LEFT JOIN yields NULL here; the empty optional compares unequal, so
        // the hit is not marked closed.
        hit.ticketClosed = s.optionalText(ticket + 2) == QStringLiteral("closed");
        ids.insert(hit.message.id);
        result.hits.push_back(std::move(hit));
    }
    if (ids.isEmpty())
        return result;
    QHash<QString, QStringList> names;
    for (const LocalAttachment &attachment : FeedReads::attachmentsOf(store, ids))
        names[attachment.messageId] << attachment.name;
    // A message without attachments is missing from `names` and gets an empty list.
    for (SearchHit &hit : result.hits)
        hit.fileNames = names.value(hit.message.id);
    return result;
}

void clear(ChatStore &store)
{
    // The index's own way of forgetting everything; its content goes the plain way beside it.
    store.connection().exec(
        "INSERT INTO \"search_index\" (\"search_index\") VALUES ('delete-all')");
    store.connection().exec("DELETE FROM \"search_text\"");
}

int count(ChatStore &store)
{
    auto s = store.connection().prepare("SELECT COUNT(*) FROM \"search_text\"");
    return s.step() ? int(s.integer(0)) : 0;
}

} // namespace SearchRows
