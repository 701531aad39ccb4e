#pragma once

#include "core/AppException.h"
#include "features/chat/domain/LocalAttachment.h"
#include "features/chat/domain/LocalMessage.h"
#include "features/chat/domain/LocalTicket.h"
#include "features/chat/domain/QuickMessage.h"
#include "features/chat/domain/ServerMessage.h"

#include <exception>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

/// A server object of the wrong shape: a required member missing, a member of the wrong type, a
/// date-time that does not parse, an unknown attachment status. Fails only the operation that
/// read it.
class ServerDataError : public AppException
{
public:
    ServerDataError(const QString &object, const QString &member, const QString &problem);
};

/// Strict decoding of the objects the server sends. An absent member counts as null; an integer
/// must be a JSON number without a fraction. Every violation raises `ServerDataError`.
namespace ServerObjects {

using Json = nlohmann::ordered_json;

ServerMessage message(const Json &object);

/// A list of server messages decoded in order, up to the first that fails.
struct DecodedMessages
{
    std::vector<ServerMessage> messages;
    /// What the first bad object raised; the objects before it are in `messages`.
    std::exception_ptr failure;
};
/// Decodes each object of `list` (a JSON array) with `message`, stopping at the first failure.
DecodedMessages messages(const Json &list);
/// Every column but `message_id`, `local_path`, `upload_id` and `progress`.
AttachmentPatch attachment(const Json &object);
TicketPatch ticket(const Json &object);
QuickMessage quickMessage(const Json &object);
/// The JSON form of a quick message list: objects of `code`, `title`, `body`, in that order.
Json quickMessagesJson(const std::vector<QuickMessage> &list);
/// Reads a stored quick message list; none when it is not an array of such objects.
std::optional<std::vector<QuickMessage>> quickMessagesFrom(const QString &text);
/// An ISO 8601 date-time: with a zone designator that instant, without one local time.
std::optional<QDateTime> parseTime(const QString &text);

} // namespace ServerObjects
