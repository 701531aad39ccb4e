#pragma once

#include "features/chat/domain/Column.h"

#include <QDateTime>
#include <QString>
#include <optional>

/// One row of `local_tickets`: a support ticket of this terminal. `status` is the server's text.
struct LocalTicket
{
    QString id;
    qint64 number = 0;
    QString status;
    std::optional<QString> subject;
    std::optional<QString> resolution;
    QDateTime openedAt;
    QDateTime lastMessageAt;

    bool operator==(const LocalTicket &) const = default;
};

/// A partial `local_tickets` row for inserts and updates: only present columns are written.
struct TicketPatch
{
    Column<QString> id;
    Column<qint64> number;
    Column<QString> status;
    Column<std::optional<QString>> subject;
    Column<std::optional<QString>> resolution;
    Column<QDateTime> openedAt;
    Column<QDateTime> lastMessageAt;

    bool operator==(const TicketPatch &) const = default;
};
