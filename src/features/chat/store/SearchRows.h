#pragma once

#include "features/chat/domain/SearchHit.h"

#include <QString>

class ChatStore;

/// The message index, inside a database job. The triggers of `SearchIndex` keep it as the
/// messages and attachments change; this reads it and empties it.
namespace SearchRows {

/// The stored, not deleted messages that match `expression` (a MATCH expression built by
/// `SearchTerms::matchExpression`, bound as a parameter), newest first in feed order, at most
/// `limit` of them, with their attachments' names and their tickets. An empty expression finds
/// nothing.
SearchResult find(ChatStore &store, const QString &expression, int limit);
/// Empties the index at once (before the store is wiped, whose row-by-row deletes then have
/// nothing left to take out of it).
void clear(ChatStore &store);
/// How many messages the index holds.
int count(ChatStore &store);

} // namespace SearchRows
