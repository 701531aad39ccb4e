#pragma once

#include "features/chat/domain/ChatEntry.h"
#include "features/chat/domain/LocalAttachment.h"
#include "features/chat/presentation/attachments/AttachmentGroups.h"

#include <QString>
#include <QVariantList>
#include <vector>

/// One row of the feed as the view lists it: a bubble, a system note or a day separator, under a
/// key that stays the same while the row does, with the files a bubble shows.
struct FeedEntryRow
{
    ChatEntry entry;
    QString key;
    std::vector<LocalAttachment> attachments;

    bool operator==(const FeedEntryRow &) const = default;

    /// "bubble", "system" or "day", as the view's delegate chooses by it.
    QString kindName() const;
    /// The files as the view's attachment values.
    QVariantList attachmentValues() const;
    /// A separator's day ("Сегодня", "Вчера" or the date); empty for other rows.
    QString dayText() const;
    /// A bubble's time, with its edited or deleted mark; empty for other rows.
    QString timeText() const;
    /// What a screen reader says of the row.
    QString spokenText() const;
};

/// The rows of `shown` (feed order, oldest first), newest first. With `firstIsEdge` the first of
/// `shown` is the message just older than the window: it only decides whether the first shown one
/// opens its day.
std::vector<FeedEntryRow> feedEntryRows(const std::vector<const LocalMessage *> &shown,
                                        bool firstIsEdge, const AttachmentGroups &attachments);

/// Feed order: delivered messages by sequence number, then local ones by creation time; the id
/// settles ties the way the store's window read does.
bool feedBefore(const LocalMessage &a, const LocalMessage &b);

/// The row of the next bubble from `row` towards the older (`step` 1) or the newer (`step` -1)
/// end of `rows` (newest first), passing over separators and notes; `row` itself when there is
/// none. From -1 the first step lands on the newest bubble.
int nextBubble(const std::vector<FeedEntryRow> &rows, int row, int step);
/// The row keyed `key`, -1 when there is none.
int rowOfKey(const std::vector<FeedEntryRow> &rows, const QString &key);
