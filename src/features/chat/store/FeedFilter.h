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
};

/// What a feed reads: messages in feed order and the attachments of those messages.
struct FeedRows
{
    std::vector<LocalMessage> messages;
    std::vector<LocalAttachment> attachments;
};
