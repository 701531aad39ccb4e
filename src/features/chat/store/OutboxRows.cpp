/*
 * Keeps the state of outgoing messages in the database, from insertion through staging to being
 * claimed for delivery. A message with files is inserted together with a mark in `sync_state`;
 * `claimNext` passes over it until `finishStaging` stores the attachments and removes the mark.
 * After an interrupted run, the marks yield the files to prepare again, and `requeueInterrupted`
 * makes half-sent rows claimable. The remaining functions track which local files are still
 * referenced and release those that are not needed.
 */
#include "features/chat/store/OutboxRows.h"

#include "features/chat/store/AttachmentRows.h"
#include "features/chat/store/ChatStore.h"
#include "features/chat/store/MessageRows.h"
#include "features/chat/store/MessageTable.h"
#include "features/chat/store/SyncStateRows.h"

#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::ordered_json;

// The SQL below repeats this prefix as a literal and its length as 8, so all of these must change
// together.
const QString stagingPrefix = QStringLiteral("staging:");
const QString draftKey = QStringLiteral("composer_draft");

/// The text members of a JSON array; anything else names nothing.
void addPaths(QStringList &paths, const Json &list)
{
    if (!list.is_array())
        return;
    for (const Json &path : list) {
        if (path.is_string())
            paths << QString::fromStdString(path.get<std::string>());
    }
}

} // namespace

namespace OutboxRows {

void insertOutgoing(ChatStore &store, const MessagePatch &row, const QStringList &files)
{
    // The row and its mark are committed together; otherwise a delivery round could claim the
    // message before its mark exists and send it without its files.
    store.transaction([&](ChatStore &s) {
        MessageRows::insert(s, row);
        // Without files no mark is written, so a queued message can be claimed as soon as this
        // commits.
        if (files.isEmpty())
            return;
        Json paths = Json::array();
        for (const QString &path : files)
            paths.push_back(path.toStdString());
        SyncStateRows::set(s, stagingPrefix + row.id.value(), QString::fromStdString(paths.dump()));
    });
}

void finishStaging(ChatStore &store, const QString &messageId,
                   const std::vector<AttachmentPatch> &files, const std::optional<QString> &failure)
{
    // One transaction, so the message loses its mark only when its attachments are stored. If it
    // is rolled back, the mark remains and the staging can be repeated.
    store.transaction([&](ChatStore &s) {
        for (const AttachmentPatch &file : files)
            AttachmentRows::insert(s, file);
        // Nobody watches the marks, so this delete needs no change notice.
        auto drop = s.connection().prepare("DELETE FROM \"sync_state\" WHERE \"key\" = ?1");
        drop.bind(1, stagingPrefix + messageId);
        drop.run();
        if (failure) {
            MessagePatch failed;
            failed.status = MessageStatus::failed;
            failed.error = *failure;
            MessageRows::update(s, messageId, failed);
        }
    });
}

std::vector<std::pair<QString, QStringList>> interruptedStaging(ChatStore &store)
{
    std::vector<std::pair<QString, QStringList>> found;
    auto marks = store.connection().prepare(
        "SELECT \"key\", \"value\" FROM \"sync_state\" WHERE substr(\"key\", 1, 8) = 'staging:'");
    while (marks.step()) {
        QStringList paths;
        // With exceptions turned off, malformed text parses to a discarded value, which is not an
        // array. The message is then still listed, with no paths.
        addPaths(paths, Json::parse(marks.text(1).toStdString(), nullptr, false));
        // Cuts the prefix off the key: "staging:m1" gives "m1".
        found.emplace_back(marks.text(0).mid(stagingPrefix.size()), paths);
    }
    return found;
}

QStringList messagesHoldingDeliveredCopies(ChatStore &store)
{
    QStringList ids;
    // DISTINCT lists a message once even when several of its attachments still name a file.
    auto held = store.connection().prepare(
        "SELECT DISTINCT \"message_id\" FROM \"local_attachments\" "
        "WHERE \"local_path\" IS NOT NULL AND substr(\"id\", 1, 6) != 'local:'");
    while (held.step())
        ids << held.text(0);
    return ids;
}

QStringList filesInUse(ChatStore &store)
{
    QStringList paths;
    auto files = store.connection().prepare(
        "SELECT \"local_path\" FROM \"local_attachments\" WHERE \"local_path\" IS NOT NULL");
    while (files.step())
        paths << files.text(0);
    // Paths are appended as found, so a file named both by a row and by a mark appears twice.
    for (const auto &mark : interruptedStaging(store))
        paths << mark.second;
    if (const std::optional<QString> draft = SyncStateRows::get(store, draftKey)) {
        const Json value = Json::parse(draft->toStdString(), nullptr, false);
        // `contains` must come first: reading a missing key from a constant JSON object is
        // undefined.
        if (value.is_object() && value.contains("files"))
            addPaths(paths, value["files"]);
    }
    return paths;
}

int requeueInterrupted(ChatStore &store)
{
    // Nothing is being delivered when this runs (at sign-in), so a row still `sending` or
    // `uploading` was cut off by the end of an earlier run. Left so, no delivery would ever take
    // it up again and the cashier's message would be lost; the server deduplicates by client id,
    // so a resend is safe.
    return store.transaction([](ChatStore &s) {
        auto messages = s.connection().prepare(
            "UPDATE \"local_messages\" SET \"status\" = 'queued' WHERE \"status\" = 'sending'");
        const int requeued = messages.run();
        s.changed(ChatTable::messages, requeued);
        auto files = s.connection().prepare("UPDATE \"local_attachments\" SET \"status\" = "
                                            "'pending' WHERE \"status\" = 'uploading'");
        // Attachments are reported as changed but left out of the result, which counts messages
        // only.
        s.changed(ChatTable::attachments, files.run());
        return requeued;
    });
}

int waitingToSendCount(ChatStore &store)
{
    auto s = store.connection().prepare("SELECT count(*) FROM \"local_messages\" "
                                        "WHERE \"status\" IN ('queued', 'sending', 'failed')");
    // An aggregate without grouping yields exactly one row, so 0 is read when nothing matches.
    // Messages still staging are counted too if their status is listed.
    s.step();
    return int(s.integer(0));
}

QStringList forgetCopies(ChatStore &store, const QString &messageId, const QStringList &paths)
{
    QStringList forgotten;
    for (const LocalAttachment &row : AttachmentRows::ofMessage(store, messageId)) {
        if (!row.localPath || !paths.contains(*row.localPath))
            continue;
        AttachmentPatch forget;
        // A present null clears the column, while a patch field left untouched is not written at
        // all. `row` was read before the update, so it still holds the path returned below.
        forget.localPath = std::nullopt;
        AttachmentRows::update(store, row.id, forget);
        forgotten << *row.localPath;
    }
    return forgotten;
}

std::optional<Claimed> claimNext(ChatStore &store, const Position &after)
{
    return store.transaction([&](ChatStore &s) -> std::optional<Claimed> {
        std::optional<Claimed> found;
        {
            // Resumes strictly behind the given position. After {100, 7}, a row sent at 100 with
            // rowid 9 qualifies, as does one at 101 with rowid 2, but not one at 100 with rowid 5.
            // A message that fails again thus lies behind the round and is not retried until
            // another round starts over. The enclosing block ends this select before the update
            // below.
            auto next = s.connection().prepare(
                "SELECT " + TableColumns::selectList<MessageTable>() +
                ", \"rowid\" FROM \"local_messages\" AS m WHERE \"status\" IN ('queued', 'failed') "
                "AND (\"created_at\" > ?1 OR (\"created_at\" = ?1 AND \"rowid\" > ?2)) "
                "AND NOT EXISTS (SELECT 1 FROM \"sync_state\" WHERE \"key\" = 'staging:' || "
                "m.\"id\") "
                "ORDER BY \"created_at\", \"rowid\" LIMIT 1");
            next.bind(1, after.createdAt).bind(2, after.order);
            if (next.step()) {
                found.emplace();
                found->message = TableColumns::read<MessageTable>(next);
                // Result columns count from 0, so the rowid selected after the 15 table columns is
                // read at index 15. The time is converted back to seconds because the query
                // compares it with the stored column.
                found->position = {EpochTime::toSeconds(found->message.createdAt),
                                   next.integer(TableColumns::columnCount<MessageTable>)};
            }
        }
        if (!found)
            return std::nullopt;
        MessagePatch sending;
        sending.status = MessageStatus::sending;
        MessageRows::update(s, found->message.id, sending);
        // The message was read before the update, so the copy handed out is brought in line with
        // the stored row.
        found->message.status = MessageStatus::sending;
        found->attachments = AttachmentRows::ofMessage(s, found->message.id);
        return found;
    });
}

} // namespace OutboxRows
