#pragma once

#include "features/chat/domain/Column.h"
#include "features/chat/domain/MessageStatus.h"

#include <QDateTime>
#include <QString>
#include <optional>

/// One row of `local_messages`: a chat message of this terminal's conversation, including the
/// cashier's own messages that the server has not accepted yet (their id begins with "local:").
/// Times are whole seconds, in local time.
struct LocalMessage
{
    QString id;
    std::optional<QString> clientMessageId;
    std::optional<QString> ticketId;
    std::optional<qint64> ticketNumber;
    QString authorKind;
    std::optional<QString> authorName;
    std::optional<QString> body;
    std::optional<QString> systemType;
    std::optional<qint64> serverSeq;
    MessageStatus status = MessageStatus::queued;
    std::optional<QString> error;
    QDateTime createdAt;
    std::optional<QDateTime> editedAt;
    bool deleted = false;
    std::optional<QString> quickCode;

    bool operator==(const LocalMessage &) const = default;
};

/// A partial `local_messages` row for inserts and updates: only present columns are written.
struct MessagePatch
{
    Column<QString> id;
    Column<std::optional<QString>> clientMessageId;
    Column<std::optional<QString>> ticketId;
    Column<std::optional<qint64>> ticketNumber;
    Column<QString> authorKind;
    Column<std::optional<QString>> authorName;
    Column<std::optional<QString>> body;
    Column<std::optional<QString>> systemType;
    Column<std::optional<qint64>> serverSeq;
    Column<MessageStatus> status;
    Column<std::optional<QString>> error;
    Column<QDateTime> createdAt;
    Column<std::optional<QDateTime>> editedAt;
    Column<bool> deleted;
    Column<std::optional<QString>> quickCode;

    bool operator==(const MessagePatch &) const = default;
};
