#pragma once

#include "features/chat/api/Decoded.h"
#include "features/chat/api/ServerDataError.h"
#include "features/chat/domain/LocalAttachment.h"
#include "features/chat/domain/LocalMessage.h"
#include "features/chat/domain/LocalTicket.h"
#include "features/chat/domain/QuickMessage.h"
#include "features/chat/domain/ServerMessage.h"

#include <exception>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

/// One object of the change feed (or the message of a pushed edit): a server message that
/// applies only to a message the store holds or to a hole in its history.
struct ServerChange
{
    QString id;
    std::optional<qint64> serverSeq;
    /// Read only when the change applies: the change of a message never stored is not checked.
    Decoded<ServerMessage> message;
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
/// Decodes a change: `id` must be text and `server_seq` an integer or absent (raising
/// `ServerDataError` naming "изменение"); the rest is decoded as `message` decodes it.
ServerChange change(const Json &object);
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
