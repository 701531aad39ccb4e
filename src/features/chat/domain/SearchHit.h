#pragma once

#include "features/chat/domain/LocalMessage.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

/// One message the search found, with what its line in the results shows beside the text.
struct SearchHit
{
    LocalMessage message;
    /// The names of its attachments, in row order.
    QStringList fileNames;
    /// Of its ticket, when the store holds it.
    std::optional<qint64> ticketNumber;
    std::optional<QString> ticketSubject;
    bool ticketClosed = false;

    bool operator==(const SearchHit &) const = default;
};

/// What one search found: the newest hits first, and whether more matched than were read.
struct SearchResult
{
    std::vector<SearchHit> hits;
    bool more = false;
};
