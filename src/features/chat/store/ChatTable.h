#pragma once

#include <QFlags>

/// The tables of the chat store, as a set: what a write changed, what a watched query reads.
enum class ChatTable
{
    messages = 0x1,
    attachments = 0x2,
    tickets = 0x4,
    syncState = 0x8,
};
Q_DECLARE_FLAGS(ChatTables, ChatTable)
Q_DECLARE_OPERATORS_FOR_FLAGS(ChatTables)

/// Every table of the store.
inline constexpr ChatTables allChatTables = ChatTables(0xf);
