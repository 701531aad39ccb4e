/*
 * Reads feed rows by filter, position or id. The feed has two stretches, messages with a
 * server_seq and, after them, local ones without, and each sorts by different columns; so window
 * and around query the stretches separately through pick and hand the unused part of the limit
 * from one to the next. Rows on the older side are fetched nearest first, so that the limit cuts
 * off the far end, and are turned round before they are returned.
 */
#include "features/chat/store/FeedReads.h"

#include "features/chat/store/AttachmentTable.h"
#include "features/chat/store/ChatStore.h"
#include "features/chat/store/MessageTable.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>
#include <functional>
#include <iterator>

namespace {

/// `ids` as a JSON array, for `json_each`: one parameter however many ids.
QString jsonArray(const QSet<QString> &ids)
{
    return QString::fromUtf8(
        QJsonDocument(QJsonArray::fromStringList(ids.values())).toJson(QJsonDocument::Compact));
}

// ?1 and ?2 belong to the filter, so the conditions callers add number their parameters from ?3. A
// NULL ticket_id never equals ?2, which leaves such rows to the first half.
const QByteArray passes = " AND ((\"ticket_id\" IS NULL AND ?1) OR \"ticket_id\" = ?2)";

/// At most `count` messages `filter` passes that `where` picks, in the order `order` gives.
std::vector<LocalMessage> pick(ChatStore &store, const FeedFilter &filter, const QByteArray &where,
                               const QByteArray &order, int count,
                               const std::function<void(SqliteStatement &)> &bind)
{
    // Callers pass what is left of a limit, which may be 0, and SQLite takes a negative LIMIT as
    // no limit at all.
    if (count <= 0)
        return {};
    auto s = store.connection().prepare(TableColumns::selectAll<MessageTable>() + " WHERE " +
                                        where + passes + " ORDER BY " + order + " LIMIT " +
                                        QByteArray::number(count));
    s.bind(1, qint64(filter.includeUnticketed)).bind(2, filter.ticketId);
    bind(s);
    return TableColumns::readAll<MessageTable>(s);
}

} // namespace

namespace FeedReads {

std::vector<LocalMessage> window(ChatStore &store, const FeedFilter &filter, int count)
{
    // Local messages come last in the feed, so the newest end holds them first, then the highest
    // sequence numbers.
    const auto none = [](SqliteStatement &) {};
    std::vector<LocalMessage> rows = pick(store, filter, "\"server_seq\" IS NULL",
                                          "\"created_at\" DESC, \"id\" DESC", count, none);
    std::vector<LocalMessage> sequenced =
        pick(store, filter, "\"server_seq\" IS NOT NULL", "\"server_seq\" DESC",
             count - int(rows.size()), none);
    rows.insert(rows.end(), std::make_move_iterator(sequenced.begin()),
                std::make_move_iterator(sequenced.end()));
    // With count 4, locals A and B (B newer) and sequence numbers 7, 8, 9, the rows stand as B, A,
    // 9, 8 and turn into 8, 9, A, B.
    std::reverse(rows.begin(), rows.end());
    return rows;
}

FeedAround around(ChatStore &store, const FeedFilter &filter, const QString &anchorId, int older,
                  int newer)
{
    FeedAround out;
    const std::vector<LocalMessage> found = messagesWithIds(store, {anchorId});
    if (found.empty())
        return out;
    const LocalMessage &anchor = found.front();
    if (!filter.passes(anchor))
        return out;
    // Feed order: delivered messages by sequence number, then local ones by creation time and id.
    const QByteArray sequenced = "\"server_seq\" IS NOT NULL";
    const QByteArray local = "\"server_seq\" IS NULL";
    const auto none = [](SqliteStatement &) {};
    std::vector<LocalMessage> before;
    std::vector<LocalMessage> after;
    if (anchor.serverSeq) {
        const qint64 seq = *anchor.serverSeq;
        const auto atSeq = [seq](SqliteStatement &s) { s.bind(3, seq); };
        before = pick(store, filter, sequenced + " AND \"server_seq\" < ?3", "\"server_seq\" DESC",
                      older, atSeq);
        after = pick(store, filter, sequenced + " AND \"server_seq\" > ?3", "\"server_seq\"", newer,
                     atSeq);
        // With newer = 20 and 5 later sequenced messages, up to 15 local ones follow.
        const int rest = newer - int(after.size());
        for (LocalMessage &m : pick(store, filter, local, "\"created_at\", \"id\"", rest, none))
            after.push_back(std::move(m));
    } else {
        // Compares the pair as a whole: id decides between messages of the same second, so none is
        // skipped or repeated, and the anchor falls on neither side. Whole seconds, as the column
        // stores them.
        const auto atLocal = [&anchor](SqliteStatement &s) {
            s.bind(3, anchor.createdAt.toSecsSinceEpoch()).bind(4, anchor.id);
        };
        before = pick(store, filter, local + " AND (\"created_at\", \"id\") < (?3, ?4)",
                      "\"created_at\" DESC, \"id\" DESC", older, atLocal);
        // The older side runs on into the sequenced messages, highest number first, so before
        // stays ordered from nearest to farthest.
        const int rest = older - int(before.size());
        for (LocalMessage &m : pick(store, filter, sequenced, "\"server_seq\" DESC", rest, none))
            before.push_back(std::move(m));
        after = pick(store, filter, local + " AND (\"created_at\", \"id\") > (?3, ?4)",
                     "\"created_at\", \"id\"", newer, atLocal);
    }
    std::vector<LocalMessage> &rows = out.rows.messages;
    rows.reserve(before.size() + 1 + after.size());
    rows.insert(rows.end(), std::make_move_iterator(before.rbegin()),
                std::make_move_iterator(before.rend()));
    // Taken before the anchor goes in: with 12 older messages it lands at index 12.
    out.anchorAt = int(rows.size());
    rows.push_back(anchor);
    rows.insert(rows.end(), std::make_move_iterator(after.begin()),
                std::make_move_iterator(after.end()));
    QSet<QString> ids;
    for (const LocalMessage &message : rows)
        ids.insert(message.id);
    out.rows.attachments = attachmentsOf(store, ids);
    return out;
}

std::vector<LocalMessage> messagesWithIds(ChatStore &store, const QSet<QString> &ids)
{
    // Without ORDER BY the rows come in no promised order, and ids that are not stored are simply
    // absent. An empty set matches nothing.
    static const QByteArray sql = TableColumns::selectAll<MessageTable>() +
                                  " WHERE \"id\" IN (SELECT \"value\" FROM json_each(?1))";
    auto s = store.connection().prepare(sql);
    s.bind(1, jsonArray(ids));
    return TableColumns::readAll<MessageTable>(s);
}

std::vector<LocalAttachment> attachmentsOf(ChatStore &store, const QSet<QString> &ids)
{
    // One message may bring several rows or none.
    static const QByteArray sql = TableColumns::selectAll<AttachmentTable>() +
                                  " WHERE \"message_id\" IN (SELECT \"value\" FROM json_each(?1))";
    auto s = store.connection().prepare(sql);
    s.bind(1, jsonArray(ids));
    return TableColumns::readAll<AttachmentTable>(s);
}

} // namespace FeedReads
