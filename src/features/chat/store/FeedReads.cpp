#include "features/chat/store/FeedReads.h"

#include "features/chat/store/AttachmentTable.h"
#include "features/chat/store/ChatStore.h"
#include "features/chat/store/MessageTable.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>

namespace {

/// `ids` as a JSON array, for `json_each`: one parameter however many ids.
QString jsonArray(const QSet<QString> &ids)
{
    return QString::fromUtf8(
        QJsonDocument(QJsonArray::fromStringList(ids.values())).toJson(QJsonDocument::Compact));
}

} // namespace

namespace FeedReads {

std::vector<LocalMessage> window(ChatStore &store, const FeedFilter &filter, int count)
{
    // Local messages come last in the feed, so the newest end holds them first, then the highest
    // sequence numbers.
    const QByteArray select = TableColumns::selectAll<MessageTable>();
    const QByteArray passes = " AND ((\"ticket_id\" IS NULL AND ?1) OR \"ticket_id\" = ?2)";
    const QByteArray limit = " LIMIT " + QByteArray::number(count);
    auto local = store.connection().prepare(select + " WHERE \"server_seq\" IS NULL" + passes +
                                            " ORDER BY \"created_at\" DESC, \"id\" DESC" + limit);
    local.bind(1, qint64(filter.includeUnticketed)).bind(2, filter.ticketId);
    std::vector<LocalMessage> rows = TableColumns::readAll<MessageTable>(local);
    if (int(rows.size()) < count) {
        auto sequenced = store.connection().prepare(
            select + " WHERE \"server_seq\" IS NOT NULL" + passes +
            " ORDER BY \"server_seq\" DESC LIMIT " + QByteArray::number(count - int(rows.size())));
        sequenced.bind(1, qint64(filter.includeUnticketed)).bind(2, filter.ticketId);
        while (sequenced.step())
            rows.push_back(TableColumns::read<MessageTable>(sequenced));
    }
    std::reverse(rows.begin(), rows.end());
    return rows;
}

std::vector<LocalMessage> messagesWithIds(ChatStore &store, const QSet<QString> &ids)
{
    static const QByteArray sql = TableColumns::selectAll<MessageTable>() +
                                  " WHERE \"id\" IN (SELECT \"value\" FROM json_each(?1))";
    auto s = store.connection().prepare(sql);
    s.bind(1, jsonArray(ids));
    return TableColumns::readAll<MessageTable>(s);
}

std::vector<LocalAttachment> attachmentsOf(ChatStore &store, const QSet<QString> &ids)
{
    static const QByteArray sql = TableColumns::selectAll<AttachmentTable>() +
                                  " WHERE \"message_id\" IN (SELECT \"value\" FROM json_each(?1))";
    auto s = store.connection().prepare(sql);
    s.bind(1, jsonArray(ids));
    return TableColumns::readAll<AttachmentTable>(s);
}

} // namespace FeedReads
