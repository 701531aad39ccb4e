#include "features/chat/sync/NewMessageCursor.h"

#include "features/chat/api/ServerObjects.h"
#include "features/chat/store/ChatStore.h"
#include "features/chat/store/MessageRows.h"
#include "features/chat/store/SyncStateRows.h"

#include <limits>

namespace NewMessageCursor {

namespace {

/// What the store holds under the key: none when missing, an empty text for "nothing fetched
/// yet", otherwise the number (a text that is no number counts as missing).
std::optional<std::optional<qint64>> stored(ChatStore &store)
{
    const std::optional<QString> text = SyncStateRows::get(store, key);
    if (!text)
        return std::nullopt;
    if (text->isEmpty())
        return std::optional<qint64>();
    bool valid = false;
    const qint64 value = text->toLongLong(&valid);
    if (!valid)
        return std::nullopt;
    return std::optional<qint64>(value);
}

} // namespace

std::optional<qint64> next(ChatStore &store)
{
    const auto cursor = stored(store);
    if (!cursor)
        return MessageRows::lastServerSeq(store);
    if (*cursor)
        return *cursor;
    // Nothing fetched yet, but pushed or sent messages are stored: everything from the lowest of
    // them up, so that none of the messages between them is skipped.
    const std::optional<qint64> lowest = MessageRows::firstServerSeq(store);
    if (!lowest || *lowest == std::numeric_limits<qint64>::min())
        return lowest;
    return *lowest - 1;
}

std::optional<qint64> readUpTo(ChatStore &store)
{
    const auto cursor = stored(store);
    if (!cursor)
        return MessageRows::lastServerSeq(store);
    return *cursor;
}

void initialise(ChatStore &store)
{
    if (SyncStateRows::get(store, key))
        return;
    const std::optional<qint64> last = MessageRows::lastServerSeq(store);
    SyncStateRows::set(store, key, last ? QString::number(*last) : QString());
}

Page store(ChatStore &store, const nlohmann::ordered_json &messages, std::optional<qint64> after)
{
    Page page;
    page.cursor = after;
    std::optional<qint64> highest;
    for (const nlohmann::ordered_json &object : messages) {
        try {
            // Decoding comes first and writes nothing; the save has its own savepoint.
            const ServerMessage message = ServerObjects::message(object);
            MessageRows::saveFromServer(store, message);
            const std::optional<qint64> seq = message.row.serverSeq.value();
            if (seq && (!highest || *seq > *highest))
                highest = seq;
        } catch (...) {
            page.failure = std::current_exception();
            return page;
        }
    }
    if (highest && (!after || *highest > *after)) {
        SyncStateRows::set(store, key, QString::number(*highest));
        page.cursor = highest;
    }
    return page;
}

} // namespace NewMessageCursor
