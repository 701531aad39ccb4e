/*
 * Turns the server's JSON objects into typed rows, refusing wrong shapes with `ServerDataError`.
 * Members are read through a `Reader`, which treats an absent member like null and separates
 * words, refused when too long, from readable texts, which are cut. `message` decodes its files
 * with `attachment`, while `change` and `messages` wrap `message` so that its failure is recorded
 * next to what could be read. Quick messages can also be written back to JSON and read again from
 * text.
 */
#include "features/chat/api/ServerObjects.h"

#include "core/BoundedJson.h"
#include "core/JsonRead.h"
#include "core/ServerBounds.h"
#include "features/chat/api/SequenceNumber.h"
#include "features/chat/domain/AttachmentStatus.h"

using Json = nlohmann::ordered_json;

namespace {

/// Reads the members of one object, naming the object in every complaint.
class Reader
{
public:
    Reader(const Json &object, QString what)
        : _object(object)
        , _what(std::move(what))
    {
        // Checked once here, so the member readers can look names up without testing the type
        // again.
        if (!object.is_object())
            throw ServerDataError(_what, QStringLiteral("объект"), QStringLiteral("не объект"));
    }

    // Gives the same null for an absent member as for one that is explicitly null, so the readers
    // need only one test for both.
    const Json &member(const char *name) const
    {
        // Static because a reference to it is returned and must stay valid after the call.
        static const Json null;
        const auto it = _object.find(name);
        return it == _object.end() ? null : *it;
    }

    /// An identifier, code or type word: never cut, so a longer one is refused.
    QString requiredWord(const char *name, qsizetype longest = ServerBounds::longestWord) const
    {
        const auto value = optionalWord(name, longest);
        // Only an absent or null member counts as missing; an empty string passes.
        if (!value)
            fail(name, QStringLiteral("обязательно"));
        return *value;
    }
    std::optional<QString> optionalWord(const char *name,
                                        qsizetype longest = ServerBounds::longestWord) const
    {
        std::optional<QString> value = optionalString(name);
        // A word of exactly `longest` UTF-16 units is still accepted.
        if (value && value->size() > longest)
            fail(name, QStringLiteral("длиннее %1 знаков").arg(longest));
        return value;
    }
    /// A text meant to be read, cut to `longest`.
    QString requiredText(const char *name, qsizetype longest) const
    {
        const auto value = optionalText(name, longest);
        if (!value)
            fail(name, QStringLiteral("обязательно"));
        return *value;
    }
    // Length alone does not fail a text, but a member that is neither text nor null still raises.
    std::optional<QString> optionalText(const char *name, qsizetype longest) const
    {
        const std::optional<QString> value = optionalString(name);
        if (!value)
            return std::nullopt;
        return ServerBounds::cut(*value, longest);
    }
    QString requiredString(const char *name) const
    {
        const auto value = optionalString(name);
        if (!value)
            fail(name, QStringLiteral("обязательно"));
        return *value;
    }
    std::optional<QString> optionalString(const char *name) const
    {
        const Json &value = member(name);
        if (value.is_null())
            return std::nullopt;
        if (!value.is_string())
            fail(name, QStringLiteral("должно быть строкой"));
        return QString::fromStdString(value.get<std::string>());
    }
    qint64 requiredInteger(const char *name) const
    {
        const auto value = optionalInteger(name);
        if (!value)
            fail(name, QStringLiteral("обязательно"));
        return *value;
    }
    std::optional<qint64> optionalInteger(const char *name) const
    {
        const Json &value = member(name);
        if (value.is_null())
            return std::nullopt;
        if (value.is_number_unsigned()) {
            // Without this check a number such as 2^63 would turn negative in the cast below.
            if (value.get<quint64>() > quint64(std::numeric_limits<qint64>::max()))
                fail(name, QStringLiteral("слишком велико"));
            return qint64(value.get<quint64>());
        }
        // Negative integers pass; fractions, texts and booleans do not.
        if (!value.is_number_integer())
            fail(name, QStringLiteral("должно быть целым числом"));
        return value.get<qint64>();
    }
    std::optional<bool> optionalBool(const char *name) const
    {
        const Json &value = member(name);
        if (value.is_null())
            return std::nullopt;
        // No conversion is attempted: 0, 1 and the text `"true"` all raise.
        if (!value.is_boolean())
            fail(name, QStringLiteral("должно быть true или false"));
        return value.get<bool>();
    }
    QDateTime requiredTime(const char *name) const { return time(name, requiredString(name)); }
    // Takes the text separately from the name, so `message` can test the type of `edited_at` its
    // own way first. The offending text is cut before it goes into the complaint, which keeps the
    // error short.
    QDateTime time(const char *name, const QString &text) const
    {
        const auto parsed = ServerObjects::parseTime(text);
        if (!parsed)
            fail(name, QStringLiteral("не дата и время: ") +
                           ServerBounds::cut(text, ServerBounds::longestTime));
        return *parsed;
    }

    // `[[noreturn]]` states what the readers rely on: after a call to `fail` the code does not go
    // on to dereference an empty optional.
    [[noreturn]] void fail(const char *name, const QString &problem) const
    {
        throw ServerDataError(_what, QString::fromLatin1(name), problem);
    }

private:
    // Held by reference, so the JSON must outlive the reader. Each reader here is a local of the
    // function that was given the object.
    const Json &_object;
    QString _what;
};

} // namespace

namespace ServerObjects {

std::optional<QDateTime> parseTime(const QString &text)
{
    // Tested before parsing, so an overlong text does not reach the date parser.
    if (text.size() > ServerBounds::longestTime)
        return std::nullopt;
    QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!parsed.isValid())
        return std::nullopt;
    return parsed;
}

AttachmentPatch attachment(const Json &object)
{
    const Reader in(object, QStringLiteral("вложение"));
    AttachmentPatch row;
    row.id = in.requiredWord("id");
    row.name = in.requiredText("name", ServerBounds::longestName);
    row.mime = in.requiredWord("mime", ServerBounds::longestMediaType);
    row.bytes = in.requiredInteger("bytes");
    row.kind = in.requiredWord("kind");
    row.width = in.optionalInteger("width");
    row.height = in.optionalInteger("height");
    row.duration = in.optionalInteger("duration");
    // Absent or null means no preview, while a value of another type still raises.
    row.hasPreview = in.optionalBool("has_preview").value_or(false);
    const QString status = in.requiredWord("status");
    // An unknown status has no fallback: it fails the attachment, and with it the message that
    // lists it.
    const auto known = attachmentStatusFromName(status);
    if (!known)
        in.fail("status", QStringLiteral("неизвестно: ") + status);
    row.status = *known;
    return row;
}

// The first bad member raises, so a message is returned complete or not at all.
ServerMessage message(const Json &object)
{
    const Reader in(object, QStringLiteral("сообщение"));
    ServerMessage message;
    message.id = in.requiredWord("id");
    // An alias into `message`, so filling `row` fills the value that is returned.
    MessagePatch &row = message.row;
    row.id = message.id;
    row.clientMessageId = in.optionalWord("client_message_id");
    row.ticketId = in.optionalWord("ticket_id");
    row.ticketNumber = in.optionalInteger("ticket_number");
    row.authorKind = in.requiredWord("author_kind");
    // Read more leniently than `body`: an author name that is not a text counts as none instead of
    // failing the message.
    const Json &authorName = in.member("author_name");
    row.authorName =
        authorName.is_string()
            ? std::optional(ServerBounds::cut(QString::fromStdString(authorName.get<std::string>()),
                                              ServerBounds::longestName))
            : std::nullopt;
    row.body = in.optionalText("body", ServerBounds::longestBody);
    row.systemType = in.optionalWord("system_type");
    row.serverSeq = in.optionalInteger("server_seq");
    // Only `read: true` gives `read`; false, null and absent all give `delivered`.
    row.status =
        in.optionalBool("read").value_or(false) ? MessageStatus::read : MessageStatus::delivered;
    row.createdAt = in.requiredTime("created_at");
    // A value that is not a text means the message was not edited, but a text that is no date and
    // time still raises.
    const Json &editedAt = in.member("edited_at");
    row.editedAt = editedAt.is_string()
                       ? std::optional(in.time("edited_at",
                                               QString::fromStdString(editedAt.get<std::string>())))
                       : std::nullopt;
    // The flag is kept both on the message and on its row, and the two must agree.
    message.deleted = in.optionalBool("deleted").value_or(false);
    row.deleted = message.deleted;

    const Json &attachments = in.member("attachments");
    // Absent or null attachments leave the list empty.
    if (!attachments.is_null()) {
        if (!attachments.is_array())
            in.fail("attachments", QStringLiteral("должно быть списком"));
        // The first ones are kept; the rest is beyond what a message shows.
        for (const Json &item : attachments) {
            // Tested before decoding, so a malformed entry past the bound cannot fail the message.
            // With a bound of 2, a bad third entry would not be looked at.
            if (message.attachments.size() >= size_t(ServerBounds::attachmentsKept))
                break;
            message.attachments.push_back(attachment(item));
        }
    }
    return message;
}

// Reads in two stages: a bad `id` or `server_seq` raises at once, while the full message is
// decoded into a `Decoded` whose failure surfaces only when its value is used.
ServerChange change(const Json &object)
{
    const QString what = QStringLiteral("изменение");
    const Json &id = JsonRead::member(object, "id");
    if (!id.is_string())
        throw ServerDataError(what, QStringLiteral("id"), QStringLiteral("должно быть строкой"));
    std::optional<qint64> seq = sequenceNumber(object, "server_seq", what);
    // `of` runs the lambda immediately, so capturing `object` by reference does not outlast this
    // call.
    return ServerChange{QString::fromStdString(id.get<std::string>()), seq,
                        Decoded<ServerMessage>::of([&] { return message(object); })};
}

// Returns the good messages before the first failure together with that failure. Of five objects
// with a bad third, `messages` holds two, `failure` holds the third's error, and the last two are
// not read.
DecodedMessages messages(const Json &list)
{
    DecodedMessages decoded;
    if (!list.is_array()) {
        decoded.failure = std::make_exception_ptr(
            ServerDataError(QStringLiteral("список сообщений"), QStringLiteral("data"),
                            QStringLiteral("должно быть списком")));
        return decoded;
    }
    decoded.messages.reserve(list.size());
    try {
        for (const Json &object : list)
            decoded.messages.push_back(message(object));
    } catch (...) {
        // Catches every exception type and keeps it as a pointer, so the messages already decoded
        // are not lost with it.
        decoded.failure = std::current_exception();
    }
    return decoded;
}

TicketPatch ticket(const Json &object)
{
    const Reader in(object, QStringLiteral("обращение"));
    TicketPatch row;
    row.id = in.requiredWord("id");
    row.number = in.requiredInteger("number");
    row.status = in.requiredWord("status");
    // `subject` and `resolution` are the only members that may be absent; both are cut to their
    // bounds rather than refused.
    row.subject = in.optionalText("subject", ServerBounds::longestTitle);
    row.resolution = in.optionalText("resolution", ServerBounds::longestNote);
    row.openedAt = in.requiredTime("opened_at");
    row.lastMessageAt = in.requiredTime("last_message_at");
    return row;
}

QuickMessage quickMessage(const Json &object)
{
    const Reader in(object, QStringLiteral("быстрое сообщение"));
    // Braced initialisation evaluates left to right, so with several bad members the complaint
    // names the first in this order.
    return QuickMessage{in.requiredWord("code"),
                        in.requiredText("title", ServerBounds::longestTitle),
                        in.requiredText("body", ServerBounds::longestBody)};
}

// Writes the same three keys that `quickMessage` reads; a key changed on one side must change on
// the other, or `quickMessagesFrom` will reject the stored list.
Json quickMessagesJson(const std::vector<QuickMessage> &list)
{
    // Created as an array so that an empty list becomes `[]`; a default value would be null, which
    // `quickMessagesFrom` refuses.
    Json array = Json::array();
    for (const QuickMessage &quick : list) {
        Json object;
        object["code"] = quick.code.toStdString();
        object["title"] = quick.title.toStdString();
        object["body"] = quick.body.toStdString();
        array.push_back(std::move(object));
    }
    return array;
}

// All or nothing within the bound: one bad entry gives none instead of a shorter list. An empty
// array is valid and gives an empty list, which differs from none.
std::optional<std::vector<QuickMessage>> quickMessagesFrom(const QString &text)
{
    // Kept in a named variable because the string view passed to the parser points into it.
    const QByteArray bytes = text.toUtf8();
    const Json parsed =
        BoundedJson::parse(std::string_view(bytes.constData(), size_t(bytes.size())));
    if (!parsed.is_array())
        return std::nullopt;
    std::vector<QuickMessage> list;
    try {
        for (const Json &item : parsed) {
            // Entries past the bound are neither kept nor checked.
            if (list.size() >= size_t(ServerBounds::quickMessagesKept))
                break;
            list.push_back(quickMessage(item));
        }
    } catch (const ServerDataError &) {
        return std::nullopt;
    }
    return list;
}

} // namespace ServerObjects
