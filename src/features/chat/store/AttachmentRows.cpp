#include "features/chat/store/AttachmentRows.h"

#include "features/chat/store/AttachmentTable.h"
#include "features/chat/store/ChatStore.h"

#include <QHash>
#include <QSet>

namespace {

const TableLayout &layout()
{
    return TableColumns::layoutOf<AttachmentTable>();
}

bool isLocalId(const QString &id)
{
    return id.startsWith(QLatin1String("local:"));
}

/// The message an attachment belongs to, or none when it is not stored.
std::optional<QString> ownerOf(ChatStore &store, const QString &attachmentId)
{
    static const QByteArray sql =
        "SELECT \"message_id\" FROM \"local_attachments\" WHERE \"id\" = ?1";
    auto s = store.connection().prepare(sql);
    s.bind(1, attachmentId);
    return s.step() ? std::optional(s.text(0)) : std::nullopt;
}

/// `upsert` of a row that belonged to message `before` (none: not stored) until now.
void upsertOwnedBy(ChatStore &store, const AttachmentPatch &row,
                   const std::optional<QString> &before)
{
    const int rows = store.writer().upsert(layout(), TableColumns::present<AttachmentTable>(row));
    // A row that was not stored is inserted, which needs its message id: the new row is named by
    // it, not counted as a change to any message.
    std::optional<QString> after =
        row.messageId.present() ? std::optional(row.messageId.value()) : std::nullopt;
    if (!after)
        after = before;
    if (before && before != after)
        store.changedMessage(ChatTable::attachments, rows, before);
    store.changedMessage(ChatTable::attachments, rows, after);
}

} // namespace

namespace AttachmentRows {

void insert(ChatStore &store, const AttachmentPatch &row)
{
    const int rows = store.writer().insert(layout(), TableColumns::present<AttachmentTable>(row));
    store.changedMessage(ChatTable::attachments, rows,
                         row.messageId.present() ? std::optional(row.messageId.value())
                                                 : std::nullopt);
}

void upsert(ChatStore &store, const AttachmentPatch &row)
{
    upsertOwnedBy(store, row, row.id.present() ? ownerOf(store, row.id.value()) : std::nullopt);
}

int update(ChatStore &store, const QString &id, const AttachmentPatch &row)
{
    const std::optional<QString> before = ownerOf(store, id);
    const int rows =
        store.writer().update(layout(), id, TableColumns::present<AttachmentTable>(row));
    store.changedMessage(ChatTable::attachments, rows, before);
    if (row.messageId.present())
        store.changedMessage(ChatTable::attachments, rows, row.messageId.value());
    return rows;
}

int remove(ChatStore &store, const QString &id)
{
    const std::optional<QString> owner = ownerOf(store, id);
    const int rows = store.writer().remove(layout(), id);
    store.changedMessage(ChatTable::attachments, rows, owner);
    return rows;
}

std::optional<LocalAttachment> find(ChatStore &store, const QString &id)
{
    static const QByteArray sql = TableColumns::selectAll<AttachmentTable>() + " WHERE \"id\" = ?1";
    auto s = store.connection().prepare(sql);
    s.bind(1, id);
    return s.step() ? std::optional(TableColumns::read<AttachmentTable>(s)) : std::nullopt;
}

std::vector<LocalAttachment> ofMessage(ChatStore &store, const QString &messageId)
{
    static const QByteArray sql =
        TableColumns::selectAll<AttachmentTable>() + " WHERE \"message_id\" = ?1";
    auto s = store.connection().prepare(sql);
    s.bind(1, messageId);
    return TableColumns::readAll<AttachmentTable>(s);
}

int rebind(ChatStore &store, const QString &from, const QString &to)
{
    auto s = store.connection().prepare(
        "UPDATE \"local_attachments\" SET \"message_id\" = ?2 WHERE \"message_id\" = ?1");
    s.bind(1, from).bind(2, to);
    const int rows = s.run();
    store.changedMessage(ChatTable::attachments, rows, from);
    store.changedMessage(ChatTable::attachments, rows, to);
    return rows;
}

int removeOfMessage(ChatStore &store, const QString &messageId, bool localOnly)
{
    QByteArray sql = "DELETE FROM \"local_attachments\" WHERE \"message_id\" = ?1";
    if (localOnly)
        sql += " AND substr(\"id\", 1, 6) = 'local:'";
    auto s = store.connection().prepare(sql);
    s.bind(1, messageId);
    const int rows = s.run();
    store.changedMessage(ChatTable::attachments, rows, messageId);
    return rows;
}

void saveFromServer(ChatStore &store, const QString &messageId,
                    const std::vector<AttachmentPatch> &attachments, bool deleted)
{
    // One read of what the message has tells where each of its attachments belongs now and
    // whether staged rows are left to drop; a page of the sync then costs a statement per row it
    // writes, not a few lookups more.
    QHash<QString, std::optional<QString>> copies;
    QSet<QString> own;
    bool staged = false;
    for (const LocalAttachment &stored : ofMessage(store, messageId)) {
        own.insert(stored.id);
        staged = staged || isLocalId(stored.id);
        if (stored.uploadId)
            copies.insert(*stored.uploadId, stored.localPath);
    }
    for (AttachmentPatch attachment : attachments) {
        attachment.messageId = messageId;
        attachment.localPath = copies.value(attachment.id.value());
        const QString &id = attachment.id.value();
        staged = staged || isLocalId(id);
        if (own.contains(id)) {
            upsertOwnedBy(store, attachment, messageId);
        } else if (const int added = store.writer().insertIfNew(
                       layout(), TableColumns::present<AttachmentTable>(attachment))) {
            store.changedMessage(ChatTable::attachments, added, messageId);
        } else {
            upsert(store, attachment); // stored under another message: both feeds hear of it
        }
    }
    if (staged)
        removeOfMessage(store, messageId, /*localOnly=*/true);
    if (deleted)
        removeOfMessage(store, messageId);
}

} // namespace AttachmentRows
