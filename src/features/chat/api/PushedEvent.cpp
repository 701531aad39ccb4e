/*
 * Decodes a pushed event into the matching alternative of `Event`. `decode` hands the name and
 * payload to `readNamed`, which compares the name with each `wireName` in the variant and calls
 * the `read` overload tagged with that type. Shape errors raised on the way become `Malformed`,
 * and unmatched names become `Ignored`. A new event needs a `wireName`, a place in the variant
 * and, unless it has no members, its own `read`.
 */
#include "features/chat/api/PushedEvent.h"

#include "core/JsonRead.h"
#include "features/chat/api/SequenceNumber.h"

#include <optional>
#include <type_traits>
#include <utility>

namespace Pushed {

namespace {

using Json = nlohmann::ordered_json;

// An empty tag that carries a type, so `read` can be overloaded by event without constructing one.
template <typename T> using As = std::type_identity<T>;

// `Ignored` and `Malformed` have no `wireName`, so no name sent by the server can select them.
template <typename T>
concept Named = requires
{
    T::wireName;
};

Event read(As<MessageCreated>, const Json &payload)
{
    // The message decides whether the event fails at once; the ticket only once the message
    // is stored.
    ServerMessage message = ServerObjects::message(JsonRead::member(payload, "message"));
    return MessageCreated{std::move(message), Decoded<TicketPatch>::of([&] {
                              return ServerObjects::ticket(JsonRead::member(payload, "ticket"));
                          })};
}

Event read(As<MessageUpdated>, const Json &payload)
{
    // A change with a readable `id` and `server_seq` is returned even if the rest of its message
    // is bad; that error waits inside the `Decoded` part.
    return MessageUpdated{ServerObjects::change(JsonRead::member(payload, "message"))};
}

Event read(As<MessageRead>, const Json &payload)
{
    // Another reader's receipt is dropped before `up_to_seq` is read, so a bad number there does
    // not make it `Malformed`.
    const Json &by = JsonRead::member(payload, "by");
    if (!(by.is_string() && by.get<std::string>() == "support"))
        return Ignored{QString(MessageRead::wireName)};
    // An integer only: a fraction or a text would mark messages read that it does not name.
    const QString what = QStringLiteral("событие MessageRead");
    const std::optional<qint64> upTo = sequenceNumber(payload, "up_to_seq", what);
    if (!upTo)
        throw ServerDataError(what, QStringLiteral("up_to_seq"),
                              QStringLiteral("должно быть числом"));
    return MessageRead{*upTo};
}

Event read(As<TicketCreated>, const Json &payload)
{
    return TicketCreated{ServerObjects::ticket(JsonRead::member(payload, "ticket"))};
}

Event read(As<TicketStatusChanged>, const Json &payload)
{
    return TicketStatusChanged{ServerObjects::ticket(JsonRead::member(payload, "ticket"))};
}

Event read(As<AttachmentReady>, const Json &payload)
{
    const std::optional<QString> owner = JsonRead::textAt(payload, "message_id");
    if (!owner)
        throw ServerDataError(QStringLiteral("событие AttachmentReady"),
                              QStringLiteral("message_id"), QStringLiteral("должно быть строкой"));
    return AttachmentReady{*owner,
                           ServerObjects::attachment(JsonRead::member(payload, "attachment"))};
}

// Serves the events without members. Their payload is not read, so its shape cannot fail them.
template <typename T>
requires(std::is_empty_v<T>) Event read(As<T>, const Json &)
{
    return T{};
}

/// Tries each named alternative of `Event` in turn; the first whose name matches reads it.
template <std::size_t... I>
std::optional<Event> readNamed(const QString &name, const Json &payload, std::index_sequence<I...>)
{
    std::optional<Event> found;
    // `if constexpr` keeps the body from being compiled for alternatives that have neither a
    // `wireName` nor a `read`.
    auto attempt = [&]<typename T>(As<T> type) {
        if constexpr (Named<T>) {
            if (!found && name == T::wireName)
                found = read(type, payload);
        }
    };
    (attempt(As<std::variant_alternative_t<I, Event>>{}), ...);
    return found;
}

} // namespace

Event decode(const QString &name, const nlohmann::ordered_json &payload)
{
    try {
        std::optional<Event> event =
            readNamed(name, payload, std::make_index_sequence<std::variant_size_v<Event>>{});
        if (event)
            return std::move(*event);
        return Ignored{name};
    } catch (const ServerDataError &error) {
        return Malformed{name, error};
    }
}

} // namespace Pushed
