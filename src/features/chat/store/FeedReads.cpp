/*
 * Reads messages and attachments for the feed, whose order is delivered messages by sequence
 * number followed by local ones by creation time. The full read sorts in memory, while the two
 * limited reads collect rows newest first, local before delivered, and reverse the result at the
 * end. The lookups by id pass their whole set as one JSON parameter.
 */
#include "features/chat/store/FeedReads.h"

#include "features/chat/store/ChatRowCodec.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>

using namespace ChatRowCodec;

namespace {

/// `ids` as a JSON array, for `json_each`: one parameter however many ids.
QString jsonArray(const QSet<QString> &ids)
{
    // An empty set gives "[]", from which `json_each` yields no rows, so nothing matches.
    return QString::fromUtf8(
        QJsonDocument(QJsonArray::fromStringList(ids.values())).toJson(QJsonDocument::Compact));
}

} // namespace

namespace FeedReads {

std::vector<LocalMessage> all(SqliteConnection &connection)
{
    // Sorted here rather than by SQLite: its sorter copies whole rows and took longer than
    // reading them.
    auto s = connection.prepare(selectAll(messages));
    auto rows = readAll<LocalMessage>(s, readMessage);
    const auto before = [](const LocalMessage &a, const LocalMessage &b) {
        // A row without a sequence number sorts after those that have one: 5, 7, none. The
        // dereferences below are reached just when both have one, because two empty optionals
        // compare equal and fall through to the time.
        if (a.serverSeq.has_value() != b.serverSeq.has_value())
            return a.serverSeq.has_value();
        if (a.serverSeq != b.serverSeq)
            return *a.serverSeq < *b.serverSeq;
        return a.createdAt < b.createdAt;
    };
    // Rows mostly arrive in sequence order already.
    if (!std::is_sorted(rows.begin(), rows.end(), before))
        std::stable_sort(rows.begin(), rows.end(), before);
    return rows;
}

std::vector<LocalMessage> newest(SqliteConnection &connection, int count)
{
    // Local messages come last in the feed, so the newest end holds them first, then the highest
    // sequence numbers.
    auto local = connection.prepare(selectAll(messages) +
                                    " WHERE \"server_seq\" IS NULL ORDER BY \"created_at\" DESC, "
                                    "\"rowid\" DESC LIMIT " +
                                    QByteArray::number(count));
    std::vector<LocalMessage> rows = readAll<LocalMessage>(local, readMessage);
    // With `count` 50 and 3 local rows, 47 delivered ones are still wanted; once local rows fill
    // the count, the second query is skipped.
    const int delivered = count - int(rows.size());
    if (delivered > 0) {
        auto sequenced = connection.prepare(selectAll(messages) +
                                            " WHERE \"server_seq\" IS NOT NULL ORDER BY "
                                            "\"server_seq\" DESC LIMIT " +
                                            QByteArray::number(delivered));
        std::vector<LocalMessage> more = readAll<LocalMessage>(sequenced, readMessage);
        rows.insert(rows.end(), std::make_move_iterator(more.begin()),
                    std::make_move_iterator(more.end()));
    }
    // Local c, b and then delivered 9, 8 become 8, 9, b, c.
    std::reverse(rows.begin(), rows.end());
    return rows;
}

std::vector<LocalMessage> window(SqliteConnection &connection, const FeedFilter &filter, int count)
{
    // The outer parentheses keep the OR from escaping the `server_seq` condition. A NULL ticket
    // never equals ?2, so rows without a ticket pass through the flag in ?1 alone.
    const QByteArray passes = " AND ((\"ticket_id\" IS NULL AND ?1) OR \"ticket_id\" = ?2)";
    const QByteArray limit = " LIMIT " + QByteArray::number(count);
    // Equal times are ordered by id here, not by row number as in `newest`.
    auto local = connection.prepare(selectAll(messages) + " WHERE \"server_seq\" IS NULL" + passes +
                                    " ORDER BY \"created_at\" DESC, \"id\" DESC" + limit);
    local.bind(1, qint64(filter.includeUnticketed)).bind(2, filter.ticketId);
    std::vector<LocalMessage> rows = readAll<LocalMessage>(local, readMessage);
    if (int(rows.size()) < count) {
        auto sequenced = connection.prepare(
            selectAll(messages) + " WHERE \"server_seq\" IS NOT NULL" + passes +
            " ORDER BY \"server_seq\" DESC LIMIT " + QByteArray::number(count - int(rows.size())));
        sequenced.bind(1, qint64(filter.includeUnticketed)).bind(2, filter.ticketId);
        while (sequenced.step())
            rows.push_back(readMessage(sequenced));
    }
    std::reverse(rows.begin(), rows.end());
    return rows;
}

std::vector<LocalMessage> messagesWithIds(SqliteConnection &connection, const QSet<QString> &ids)
{
    // The text is the same for any number of ids, so the connection's cached statement is reused.
    auto s = connection.prepare(selectAll(messages) +
                                " WHERE \"id\" IN (SELECT \"value\" FROM json_each(?1))");
    s.bind(1, jsonArray(ids));
    return readAll<LocalMessage>(s, readMessage);
}

std::vector<LocalAttachment> attachmentsOf(SqliteConnection &connection, const QSet<QString> &ids)
{
    auto s = connection.prepare(selectAll(attachments) +
                                " WHERE \"message_id\" IN (SELECT \"value\" FROM json_each(?1))");
    s.bind(1, jsonArray(ids));
    return readAll<LocalAttachment>(s, readAttachment);
}

} // namespace FeedReads
