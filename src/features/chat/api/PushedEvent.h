#pragma once

#include "features/chat/api/Decoded.h"
#include "features/chat/api/ServerDataError.h"
#include "features/chat/api/ServerObjects.h"
#include "features/chat/domain/LocalAttachment.h"
#include "features/chat/domain/LocalTicket.h"
#include "features/chat/domain/ServerMessage.h"

#include <QLatin1String>
#include <QString>
#include <nlohmann/json.hpp>
#include <variant>

/// The events the push service delivers to the chat, each decoded into a small value of its own
/// that names its event once, as `wireName` (the name as the socket hands it on, with the server's
/// namespace cut off). `decode` is the one place where names are compared.
namespace Pushed {

/// A message was written (by support, the system or this terminal) in a ticket.
struct MessageCreated
{
    static constexpr QLatin1String wireName{"MessageCreated"};
    ServerMessage message;
    /// The message is stored even when its ticket is of the wrong shape; the event fails after it.
    Decoded<TicketPatch> ticket;
};

/// A stored message was edited, deleted or read.
struct MessageUpdated
{
    static constexpr QLatin1String wireName{"MessageUpdated"};
    ServerChange change;
};

/// Support read the terminal's messages up to `upToSeq`. Receipts of other readers are
/// `Ignored`.
struct MessageRead
{
    static constexpr QLatin1String wireName{"MessageRead"};
    qint64 upToSeq = 0;
};

struct TicketCreated
{
    static constexpr QLatin1String wireName{"TicketCreated"};
    TicketPatch ticket;
};

struct TicketStatusChanged
{
    static constexpr QLatin1String wireName{"TicketStatusChanged"};
    TicketPatch ticket;
};

/// The server finished processing a file (a preview, a scan): its row replaces ours.
struct AttachmentReady
{
    static constexpr QLatin1String wireName{"AttachmentReady"};
    QString messageId;
    AttachmentPatch attachment;
};

/// Support is typing in the followed ticket (a client event support's side whispers).
struct SupportTyping
{
    static constexpr QLatin1String wireName{"client-typing"};
};

/// The server's settings changed: the session is read again.
struct SettingsChanged
{
    static constexpr QLatin1String wireName{"SettingsChanged"};
};

/// The terminal was unpaired at the server: reading the session again finds out.
struct TerminalUnpaired
{
    static constexpr QLatin1String wireName{"TerminalUnpaired"};
};

/// An event the client does nothing with: a name it does not know, or another reader's receipt.
struct Ignored
{
    QString name;
};

/// An event whose payload is of the wrong shape; applying it raises `error`.
struct Malformed
{
    QString name;
    ServerDataError error;
};

using Event = std::variant<MessageCreated, MessageUpdated, MessageRead, TicketCreated,
                           TicketStatusChanged, AttachmentReady, SupportTyping, SettingsChanged,
                           TerminalUnpaired, Ignored, Malformed>;

/// The event named `name` with the payload `payload` (a decoded JSON object). Never raises: a
/// payload of the wrong shape is `Malformed`, an unknown name `Ignored`.
Event decode(const QString &name, const nlohmann::ordered_json &payload);

} // namespace Pushed
