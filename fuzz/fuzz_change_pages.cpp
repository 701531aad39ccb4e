// Pages of the sync: a page of new messages, a page of the change feed and a page of older
// history, each applied to a real store that holds a little history, and where the next page
// would start, read off the page before it is stored. Every page is applied inside a transaction
// that is rolled back afterwards, so the store stays the same from one input to the next. A bad
// object may end a page with ServerDataError or DatabaseError; anything else is a fault.
#include "FuzzInput.h"
#include "features/chat/api/SequenceNumber.h"
#include "features/chat/api/ServerObjects.h"
#include "features/chat/store/ChatStore.h"
#include "features/chat/store/DatabaseError.h"
#include "features/chat/sync/NewMessageCursor.h"
#include "features/chat/sync/ServerSaver.h"

#include <QTemporaryDir>
#include <memory>

namespace {

using Json = nlohmann::ordered_json;

struct Undo
{};

Json seedMessage(const std::string &id, qint64 seq)
{
    Json message = Json::object();
    message["id"] = id;
    message["client_message_id"] = nullptr;
    message["ticket_id"] = "t-1";
    message["ticket_number"] = 7;
    message["author_kind"] = "support";
    message["author_name"] = "Анна";
    message["body"] = "Добрый день";
    message["system_type"] = nullptr;
    message["server_seq"] = seq;
    message["read"] = false;
    message["created_at"] = "2024-03-01T10:00:00Z";
    message["edited_at"] = nullptr;
    message["deleted"] = false;
    message["attachments"] = Json::array();
    return message;
}

ChatStore &store()
{
    static QTemporaryDir folder;
    static std::unique_ptr<ChatStore> opened = [] {
        auto made = std::make_unique<ChatStore>(folder.filePath(QStringLiteral("chat.db")));
        Json page = Json::array();
        for (qint64 seq : {3, 4, 7})
            page.push_back(seedMessage("m-" + std::to_string(seq), seq));
        made->transaction([&](ChatStore &s) { NewMessageCursor::store(s, page, std::nullopt); });
        return made;
    }();
    return *opened;
}

template <typename F> void rolledBack(F &&apply)
{
    try {
        store().transaction([&](ChatStore &s) {
            apply(s);
            throw Undo{};
        });
    } catch (const Undo &) {
    } catch (const ServerDataError &) {
    } catch (const DatabaseError &) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const Json page = FuzzInput::json(data + 1, size - 1);
    if (page.is_discarded())
        return 0;
    const std::optional<qint64> after =
        data[0] & 1 ? std::optional<qint64>(qint64(data[0] >> 1) - 64) : std::nullopt;
    rolledBack([&](ChatStore &s) {
        const NewMessageCursor::Page stored = NewMessageCursor::store(s, page, after);
        if (stored.failure)
            std::rethrow_exception(stored.failure);
    });
    rolledBack([&](ChatStore &s) {
        const auto history = ServerSaver::History::of(s);
        const Json changes = page.is_array() ? page : Json::array({page});
        for (const Json &change : changes)
            ServerSaver::applyChangeTo(s, change, history);
    });
    rolledBack([&](ChatStore &s) {
        if (const std::exception_ptr failure =
                ServerSaver::storeDecoded(s, ServerObjects::messages(page)))
            std::rethrow_exception(failure);
    });
    // Only a guess at where the next page starts: it never raises.
    for (const char *name : {"server_seq", "change_seq"})
        highestSequence(page, name);
    return 0;
}
