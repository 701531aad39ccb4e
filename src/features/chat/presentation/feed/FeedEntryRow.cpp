/*
 * Turns messages in feed order into the rows of a newest-first list and derives what the view
 * shows or speaks for a row. `feedEntryRows` takes the entries from `buildEntries`, drops those of
 * the edge, then walks the rest backwards, giving each a key by which `rowOfKey` finds it later.
 * Texts are not stored in the row but worked out from its entry at each call, and the spoken text
 * reuses the day and time texts so that both agree.
 */
#include "features/chat/presentation/feed/FeedEntryRow.h"

#include "features/chat/presentation/attachments/FeedAttachment.h"
#include "features/chat/presentation/common/FeedTexts.h"
#include "features/chat/presentation/common/SpokenTexts.h"

#include <QDateTime>

QString FeedEntryRow::kindName() const
{
    switch (entry.kind) {
    case ChatEntry::Kind::DaySeparator:
        return QStringLiteral("day");
    case ChatEntry::Kind::SystemNote:
        return QStringLiteral("system");
    case ChatEntry::Kind::ChatBubble:
        break;
    }
    return QStringLiteral("bubble");
}

QVariantList FeedEntryRow::attachmentValues() const
{
    QVariantList list;
    list.reserve(qsizetype(attachments.size()));
    for (const LocalAttachment &attachment : attachments)
        list.append(QVariant::fromValue(FeedAttachment::of(attachment)));
    return list;
}

QString FeedEntryRow::dayText() const
{
    // The label depends on the clock at the time of the call, so the same row can read differently
    // on a later day.
    return entry.kind == ChatEntry::Kind::DaySeparator
               ? FeedTexts::dayLabel(entry.day, QDateTime::currentDateTime())
               : QString();
}

QString FeedEntryRow::timeText() const
{
    const LocalMessage &message = entry.message;
    return entry.kind == ChatEntry::Kind::ChatBubble
               ? FeedTexts::footerTime(message.createdAt, message.editedAt, message.deleted)
               : QString();
}

QString FeedEntryRow::spokenText() const
{
    const LocalMessage &message = entry.message;
    switch (entry.kind) {
    case ChatEntry::Kind::DaySeparator:
        return dayText();
    case ChatEntry::Kind::SystemNote:
        return message.body.value_or(QString());
    case ChatEntry::Kind::ChatBubble:
        break;
    }
    // Only bubbles get here. An author kind of "terminal" marks the cashier's own message, the
    // same test the model uses for its `MineRole`.
    return SpokenTexts::message(
        message.authorName.value_or(QString()), message.authorKind == QLatin1String("terminal"),
        message.body.value_or(QString()), timeText(), messageStatusName(message.status),
        message.deleted, int(attachments.size()));
}

std::vector<FeedEntryRow> feedEntryRows(const std::vector<const LocalMessage *> &shown,
                                        bool firstIsEdge, const AttachmentGroups &attachments)
{
    std::vector<ChatEntry> entries = buildEntries(shown);
    // With the flag set, `shown` must hold the edge message: erasing two entries from a shorter
    // list is undefined behaviour.
    if (firstIsEdge) {
        // The edge's own separator and entry go; the first shown message keeps a separator only
        // when its day differs from the edge's.
        entries.erase(entries.begin(), entries.begin() + 2);
    }

    std::vector<FeedEntryRow> rows;
    rows.reserve(entries.size());
    // Newest first. A separator is keyed by the first message of its day run (the one just before
    // it here), which keeps keys unique even when the order goes back to a date already shown.
    QString newerId;
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        FeedEntryRow row;
        if (it->kind == ChatEntry::Kind::DaySeparator) {
            // The walk reaches a separator after all messages of its run, so `newerId` holds the
            // oldest of them: entries day, a, b become rows b, a, "day:a".
            row.key = QStringLiteral("day:") + newerId;
        } else {
            row.key = it->message.id;
            newerId = it->message.id;
            // A deleted message shows no files, even when the groups still hold some for it.
            if (it->kind == ChatEntry::Kind::ChatBubble && !it->message.deleted) {
                const auto found = attachments.constFind(it->message.id);
                if (found != attachments.constEnd())
                    row.attachments = *found;
            }
        }
        // The entry is moved out last, because the key and the attachments above are read from it.
        row.entry = std::move(*it);
        rows.push_back(std::move(row));
    }
    return rows;
}

bool feedBefore(const LocalMessage &a, const LocalMessage &b)
{
    // A message without a sequence number goes after those that have one, even if it was created
    // earlier.
    if (a.serverSeq.has_value() != b.serverSeq.has_value())
        return a.serverSeq.has_value();
    // Two empty optionals compare equal, so when these differ both hold a value and can be
    // dereferenced.
    if (a.serverSeq != b.serverSeq)
        return *a.serverSeq < *b.serverSeq;
    if (a.createdAt != b.createdAt)
        return a.createdAt < b.createdAt;
    return a.id < b.id;
}

int nextBubble(const std::vector<FeedEntryRow> &rows, int row, int step)
{
    // A zero step would never move the loop below off a row that is not a bubble.
    if (step == 0)
        return row;
    const int count = int(rows.size());
    // From -1, a step of 1 begins at row 0, while a step of -1 ends the loop at once and gives -1
    // back. In rows bubble, day, bubble, a step of 1 from row 0 passes row 1 and returns 2.
    for (int next = row < 0 ? (step > 0 ? 0 : -1) : row + step; next >= 0 && next < count;
         next += step)
        if (rows[size_t(next)].entry.kind == ChatEntry::Kind::ChatBubble)
            return next;
    return row;
}

// Message rows are keyed by the bare message id, so `MessageFeedModel::rowOf` can pass an id as it
// is.
int rowOfKey(const std::vector<FeedEntryRow> &rows, const QString &key)
{
    for (int i = 0; i < int(rows.size()); ++i) {
        if (rows[size_t(i)].key == key)
            return i;
    }
    return -1;
}
