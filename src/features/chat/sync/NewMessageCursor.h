#pragma once

#include <QString>
#include <exception>
#include <nlohmann/json.hpp>
#include <optional>

class ChatStore;

/// Where the next page of new messages starts: the end of what the sync itself fetched without a
/// gap, kept in `sync_state` under `key`. Not the highest stored sequence number: a message pushed
/// while the ones before it were missed (the socket was reconnecting) lies beyond a gap, and a
/// page starting after it would skip the gap for good. Everything here runs inside a database job.
namespace NewMessageCursor {

inline const QString key = QStringLiteral("last_contiguous_seq");

/// The `after` of the next page. A store bound before anything was fetched starts just below its
/// lowest message (on an empty store: none, the server's newest page); a store from before the
/// cursor was kept starts from its highest sequence number, as it always did.
std::optional<qint64> next(ChatStore &store);
/// How far the conversation may be reported read: never beyond the cursor, so never past a
/// message the store does not hold. None while nothing was fetched.
std::optional<qint64> readUpTo(ChatStore &store);
/// Gives a store without a cursor one: its highest stored sequence number, or "nothing fetched
/// yet" when it holds none.
void initialise(ChatStore &store);

/// One page of new messages as stored: the cursor after it, or the failure that ended it.
struct Page
{
    std::optional<qint64> cursor;
    std::exception_ptr failure;
};

/// Stores a page answered for `after` (none: the newest page), each message in its own
/// savepoint, and moves the cursor to the page's highest sequence number once all of it is
/// stored. A bad object ends the page: the messages before it stay stored, the cursor stays.
Page store(ChatStore &store, const nlohmann::ordered_json &messages, std::optional<qint64> after);

} // namespace NewMessageCursor
