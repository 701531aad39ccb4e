#pragma once

#include "features/chat/store/ChatTable.h"

#include <QSet>
#include <QString>

/// What committed writes changed: the tables, and which messages differ now (their own row or
/// their attachments), so an observer of a long history re-reads only those. A bulk write that did
/// not name its rows sets `everyMessage`: then any message may differ.
struct ChatChanges
{
    ChatTables tables;
    bool everyMessage = false;
    QSet<QString> messageIds;

    /// Everything may differ: a first result, or a file replaced under the observers.
    static ChatChanges everything() { return {allChatTables, true, {}}; }

    bool empty() const { return !tables; }

    ChatChanges &operator|=(const ChatChanges &other)
    {
        tables |= other.tables;
        everyMessage = everyMessage || other.everyMessage;
        if (everyMessage)
            messageIds.clear();
        else
            messageIds.unite(other.messageIds);
        return *this;
    }
};
