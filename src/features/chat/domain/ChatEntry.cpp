/*
 * Turns a time-ordered message list into feed entries in a single pass. The pass remembers the
 * local date of the last message and puts a separator in front of each message whose date differs.
 */
#include "features/chat/domain/ChatEntry.h"

#include "features/chat/domain/EpochTime.h"

ChatEntry ChatEntry::separator(const QDateTime &day)
{
    ChatEntry entry;
    entry.kind = Kind::DaySeparator;
    entry.day = day;
    return entry;
}

ChatEntry ChatEntry::of(const LocalMessage &message)
{
    ChatEntry entry;
    entry.kind =
        message.authorKind == QLatin1String("system") ? Kind::SystemNote : Kind::ChatBubble;
    entry.message = message;
    return entry;
}

std::vector<ChatEntry> buildEntries(const std::vector<LocalMessage> &messages)
{
    // Only pointers are gathered, so a message is copied once, into its entry.
    std::vector<const LocalMessage *> all;
    all.reserve(messages.size());
    for (const LocalMessage &message : messages)
        all.push_back(&message);
    return buildEntries(all);
}

std::vector<ChatEntry> buildEntries(const std::vector<const LocalMessage *> &messages)
{
    std::vector<ChatEntry> entries;
    // Guesses one separator per eight messages: 80 messages reserve 91 entries. More days than
    // that just make the vector grow.
    entries.reserve(messages.size() + messages.size() / 8 + 1);
    QDate currentDay;
    for (const LocalMessage *message : messages) {
        // Through the store's cached zone offsets: asking the C library for every message of a
        // long history costs more than everything else here together.
        const QDate date =
            EpochTime::localFromSeconds(message->createdAt.toSecsSinceEpoch()).date();
        if (!currentDay.isValid() || date != currentDay) {
            currentDay = date;
            entries.push_back(ChatEntry::separator(date.startOfDay()));
        }
        entries.push_back(ChatEntry::of(*message));
    }
    return entries;
}
