#pragma once

#include "features/chat/domain/LocalMessage.h"

#include <QDateTime>
#include <vector>

/// One item of the message feed: a day separator, a system note or a message bubble.
struct ChatEntry
{
    enum class Kind
    {
        DaySeparator,
        SystemNote,
        ChatBubble,
    };

    Kind kind = Kind::ChatBubble;
    /// Local midnight of the messages that follow (separators only).
    QDateTime day;
    /// The message shown (notes and bubbles only).
    LocalMessage message;

    static ChatEntry separator(const QDateTime &day);
    static ChatEntry of(const LocalMessage &message);

    bool operator==(const ChatEntry &) const = default;
};

/// Cuts an ordered list of messages into feed entries, oldest first: a separator before the first
/// message and whenever a message's local date differs from the previous message's.
std::vector<ChatEntry> buildEntries(const std::vector<LocalMessage> &messages);
/// The same over messages held elsewhere (a filtered view of a list), copying each message once.
std::vector<ChatEntry> buildEntries(const std::vector<const LocalMessage *> &messages);
