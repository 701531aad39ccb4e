// Server messages, attachments, tickets and quick messages: every input either decodes or is
// refused with ServerDataError; any other exception or a sanitizer report is a fault.
#include "FuzzInput.h"
#include "features/chat/api/ServerObjects.h"

template <typename F> void decode(F &&read)
{
    try {
        read();
    } catch (const ServerDataError &) {
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto object = FuzzInput::json(data, size);
    if (object.is_discarded())
        return 0;
    decode([&] { ServerObjects::message(object); });
    decode([&] { ServerObjects::attachment(object); });
    decode([&] { ServerObjects::ticket(object); });
    decode([&] { ServerObjects::quickMessage(object); });
    if (const auto list = ServerObjects::quickMessagesFrom(FuzzInput::text(data, size))) {
        // What is stored must read back as the same list.
        const auto json = ServerObjects::quickMessagesJson(*list);
        const auto again = ServerObjects::quickMessagesFrom(QString::fromStdString(json.dump()));
        if (!again || again->size() != list->size())
            __builtin_trap();
    }
    return 0;
}
