#pragma once

#include "features/chat/domain/LocalAttachment.h"
#include "features/chat/domain/LocalMessage.h"

#include <QString>
#include <vector>

/// Which messages a feed shows: those of ticket `ticketId` (none when empty) and, with
/// `includeUnticketed`, those without a ticket.
struct FeedFilter
{
    QString ticketId;
    bool includeUnticketed = true;

    bool operator==(const FeedFilter &) const = default;

    /// Whether the feed shows `message` (the store's reads choose by the same rule).
    bool passes(const LocalMessage &message) const
    {
        if (!message.ticketId)
            return includeUnticketed;
        return !ticketId.isEmpty() && *message.ticketId == ticketId;
    }
};

/// What a feed reads: messages in feed order and the attachments of those messages.
struct FeedRows
{
    std::vector<LocalMessage> messages;
    std::vector<LocalAttachment> attachments;
};

/// What a feed opened at one message reads: the messages around it in feed order, that message at
/// `anchorAt` (-1 when it is not stored or the filter leaves it out, and `rows` is then empty).
struct FeedAround
{
    FeedRows rows;
    int anchorAt = -1;
};
