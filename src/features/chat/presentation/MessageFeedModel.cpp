/*
 * Turns the controller's messages into the rows of the chat feed, newest first. A change of the
 * messages, the attachments, the controller or the ticket filter rebuilds the whole list: messages
 * are filtered, grouped into entries with day separators, reversed and given keys. The result goes
 * to `applyRows` together with the old rows, a key function and an equality. Texts for display are
 * made when a role is read, not when the rows are built.
 */
#include "features/chat/presentation/MessageFeedModel.h"

#include "features/chat/presentation/ChatController.h"
#include "features/chat/presentation/FeedTexts.h"

#include <QVariantMap>

namespace {

QString kindName(ChatEntry::Kind kind)
{
    // There is no default label, so a compiler can warn when a new kind is left out; the bubble
    // case leaves the switch for the return below it.
    switch (kind) {
    case ChatEntry::Kind::DaySeparator:
        return QStringLiteral("day");
    case ChatEntry::Kind::SystemNote:
        return QStringLiteral("system");
    case ChatEntry::Kind::ChatBubble:
        break;
    }
    return QStringLiteral("bubble");
}

// Each attachment becomes a map, whose values QML reads by these names; a missing local path turns
// into an empty string.
QVariantList attachmentList(const std::vector<LocalAttachment> &attachments)
{
    QVariantList list;
    list.reserve(qsizetype(attachments.size()));
    for (const LocalAttachment &attachment : attachments) {
        list.append(QVariantMap{
            {QStringLiteral("id"), attachment.id},
            {QStringLiteral("name"), attachment.name},
            {QStringLiteral("kind"), attachment.kind},
            {QStringLiteral("status"), attachmentStatusName(attachment.status)},
            {QStringLiteral("progress"), attachment.progress},
            {QStringLiteral("bytes"), attachment.bytes},
            {QStringLiteral("localPath"), attachment.localPath.value_or(QString())},
        });
    }
    return list;
}

} // namespace

MessageFeedModel::MessageFeedModel(QObject *parent)
    : KeyedListModel(parent)
{}

int MessageFeedModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: rows have no children, so a valid parent must get 0.
    return parent.isValid() ? 0 : int(_rows.size());
}

QVariant MessageFeedModel::data(const QModelIndex &index, int role) const
{
    // A valid index has no negative row, so after this test the cast to `size_t` stays within the
    // rows.
    if (!index.isValid() || index.row() >= int(_rows.size()))
        return {};
    const Row &row = _rows[size_t(index.row())];
    const LocalMessage &message = row.entry.message;
    switch (role) {
    case KindRole:
        return kindName(row.entry.kind);
    case KeyRole:
        return row.key;
    case DayTextRole:
        // The label is worked out against the time of the reading, so the row keeps the day itself
        // and not a text that would age at midnight.
        return row.entry.kind == ChatEntry::Kind::DaySeparator
                   ? FeedTexts::dayLabel(row.entry.day, QDateTime::currentDateTime())
                   : QString();
    case MessageIdRole:
        return message.id;
    case BodyRole:
        return message.body.value_or(QString());
    case BodyHtmlRole:
        return FeedTexts::linkedHtml(message.body.value_or(QString()));
    case AuthorNameRole:
        return message.authorName.value_or(QString());
    case MineRole:
        return message.authorKind == QLatin1String("terminal");
    case TimeTextRole:
        return row.entry.kind == ChatEntry::Kind::ChatBubble
                   ? FeedTexts::footerTime(message.createdAt, message.editedAt, message.deleted)
                   : QString();
    case DeletedRole:
        return message.deleted;
    case StatusRole:
        return messageStatusName(message.status);
    case AttachmentsRole:
        return attachmentList(row.attachments);
    default:
        return {};
    }
}

QHash<int, QByteArray> MessageFeedModel::roleNames() const
{
    return {{KindRole, "kind"},
            {KeyRole, "entryKey"},
            {DayTextRole, "dayText"},
            {MessageIdRole, "messageId"},
            {BodyRole, "body"},
            {BodyHtmlRole, "bodyHtml"},
            {AuthorNameRole, "authorName"},
            {MineRole, "mine"},
            {TimeTextRole, "timeText"},
            {DeletedRole, "deleted"},
            {StatusRole, "status"},
            {AttachmentsRole, "attachments"}};
}

bool MessageFeedModel::isWebLink(const QString &url) const
{
    return FeedTexts::isWebLink(url);
}

void MessageFeedModel::setController(ChatController *controller)
{
    if (_controller == controller)
        return;
    // Without this, changes in the previous controller would go on triggering reloads here.
    if (_controller)
        disconnect(_controller, nullptr, this, nullptr);
    _controller = controller;
    if (_controller) {
        connect(_controller, &ChatController::messagesChanged, this, &MessageFeedModel::reload);
        connect(_controller, &ChatController::attachmentsChanged, this, &MessageFeedModel::reload);
    }
    emit controllerChanged();
    reload();
}

void MessageFeedModel::setTicketId(const QString &ticketId)
{
    if (_ticketId == ticketId)
        return;
    _ticketId = ticketId;
    emit filterChanged();
    reload();
}

void MessageFeedModel::setIncludeUnticketed(bool include)
{
    if (_includeUnticketed == include)
        return;
    _includeUnticketed = include;
    emit filterChanged();
    reload();
}

void MessageFeedModel::reload()
{
    // Without a controller the feed is emptied rather than left with the old rows.
    if (_controller)
        show(_controller->messages(), _controller->attachments());
    else
        show({}, {});
}

bool MessageFeedModel::visible(const LocalMessage &message) const
{
    // With ticket "7" set, a message of "7" shows and one of "8" does not; a message without a
    // ticket follows the flag alone. While no ticket is set, only messages without one can show.
    if (!message.ticketId)
        return _includeUnticketed;
    return !_ticketId.isEmpty() && *message.ticketId == _ticketId;
}

void MessageFeedModel::show(const std::vector<LocalMessage> &messages,
                            const AttachmentGroups &attachments)
{
    // Ten thousand messages are usual here, and this runs on every change of the store: each
    // message is copied once, into its row.
    std::vector<const LocalMessage *> shown;
    // These pointers refer into `messages`, which must stay unchanged until the entries are built.
    shown.reserve(messages.size());
    for (const LocalMessage &message : messages) {
        if (visible(message))
            shown.push_back(&message);
    }
    std::vector<ChatEntry> entries = buildEntries(shown);

    std::vector<Row> next;
    next.reserve(entries.size());
    // Newest first. A separator is keyed by the first message of its day run (the one just before
    // it here), which keeps keys unique even when the order goes back to a date already shown.
    QString newerId;
    // Entries day A, m1, m2, day B, m3 become m3, "day:m3", m2, m1, "day:m1": walking backwards,
    // the last message passed before a separator is the first one of its day.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        Row row;
        if (it->kind == ChatEntry::Kind::DaySeparator) {
            row.key = QStringLiteral("day:") + newerId;
        } else {
            row.key = it->message.id;
            newerId = it->message.id;
            // Only bubbles that are not deleted get attachments, so a deleted message loses its
            // files from the feed even if the store still lists them.
            if (it->kind == ChatEntry::Kind::ChatBubble && !it->message.deleted) {
                const auto found = attachments.constFind(it->message.id);
                if (found != attachments.constEnd())
                    row.attachments = *found;
            }
        }
        // The entry is moved last, because the key and the attachment lookup above still read from
        // it.
        row.entry = std::move(*it);
        next.push_back(std::move(row));
    }

    // Taken before `_rows` is replaced. An edited message changes a row but not the number of
    // rows, so `countChanged` stays silent for it.
    const int before = count();
    applyRows(
        _rows, std::move(next), [](const Row &row) { return row.key; },
        [](const Row &a, const Row &b) { return a == b; });
    if (count() != before)
        emit countChanged();
}
