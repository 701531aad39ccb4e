#include "ChatEntry.h"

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
    std::vector<ChatEntry> entries;
    entries.reserve(messages.size() + messages.size() / 8 + 1);
    QDate currentDay;
    for (const LocalMessage &message : messages) {
        const QDate date = message.createdAt.toLocalTime().date();
        if (!currentDay.isValid() || date != currentDay) {
            currentDay = date;
            entries.push_back(ChatEntry::separator(date.startOfDay()));
        }
        entries.push_back(ChatEntry::of(message));
    }
    return entries;
}
