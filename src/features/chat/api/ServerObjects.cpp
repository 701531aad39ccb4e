#include "features/chat/api/ServerObjects.h"

#include "core/JsonRead.h"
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
        if (!object.is_object())
            throw ServerDataError(_what, QStringLiteral("объект"), QStringLiteral("не объект"));
    }

    const Json &member(const char *name) const
    {
        static const Json null;
        const auto it = _object.find(name);
        return it == _object.end() ? null : *it;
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
            if (value.get<quint64>() > quint64(std::numeric_limits<qint64>::max()))
                fail(name, QStringLiteral("слишком велико"));
            return qint64(value.get<quint64>());
        }
        if (!value.is_number_integer())
            fail(name, QStringLiteral("должно быть целым числом"));
        return value.get<qint64>();
    }
    std::optional<bool> optionalBool(const char *name) const
    {
        const Json &value = member(name);
        if (value.is_null())
            return std::nullopt;
        if (!value.is_boolean())
            fail(name, QStringLiteral("должно быть true или false"));
        return value.get<bool>();
    }
    QDateTime requiredTime(const char *name) const { return time(name, requiredString(name)); }
    QDateTime time(const char *name, const QString &text) const
    {
        const auto parsed = ServerObjects::parseTime(text);
        if (!parsed)
            fail(name, QStringLiteral("не дата и время: ") + text);
        return *parsed;
    }

    [[noreturn]] void fail(const char *name, const QString &problem) const
    {
        throw ServerDataError(_what, QString::fromLatin1(name), problem);
    }

private:
    const Json &_object;
    QString _what;
};

} // namespace

namespace ServerObjects {

std::optional<QDateTime> parseTime(const QString &text)
{
    QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!parsed.isValid())
        return std::nullopt;
    return parsed;
}

AttachmentPatch attachment(const Json &object)
{
    const Reader in(object, QStringLiteral("вложение"));
    AttachmentPatch row;
    row.id = in.requiredString("id");
    row.name = in.requiredString("name");
    row.mime = in.requiredString("mime");
    row.bytes = in.requiredInteger("bytes");
    row.kind = in.requiredString("kind");
    row.width = in.optionalInteger("width");
    row.height = in.optionalInteger("height");
    row.duration = in.optionalInteger("duration");
    row.hasPreview = in.optionalBool("has_preview").value_or(false);
    const QString status = in.requiredString("status");
    const auto known = attachmentStatusFromName(status);
    if (!known)
        in.fail("status", QStringLiteral("неизвестно: ") + status);
    row.status = *known;
    return row;
}

ServerMessage message(const Json &object)
{
    const Reader in(object, QStringLiteral("сообщение"));
    ServerMessage message;
    message.id = in.requiredString("id");
    MessagePatch &row = message.row;
    row.id = message.id;
    row.clientMessageId = in.optionalString("client_message_id");
    row.ticketId = in.optionalString("ticket_id");
    row.ticketNumber = in.optionalInteger("ticket_number");
    row.authorKind = in.requiredString("author_kind");
    const Json &authorName = in.member("author_name");
    row.authorName = authorName.is_string()
                         ? std::optional(QString::fromStdString(authorName.get<std::string>()))
                         : std::nullopt;
    row.body = in.optionalString("body");
    row.systemType = in.optionalString("system_type");
    row.serverSeq = in.optionalInteger("server_seq");
    row.status =
        in.optionalBool("read").value_or(false) ? MessageStatus::read : MessageStatus::delivered;
    row.createdAt = in.requiredTime("created_at");
    const Json &editedAt = in.member("edited_at");
    row.editedAt = editedAt.is_string()
                       ? std::optional(in.time("edited_at",
                                               QString::fromStdString(editedAt.get<std::string>())))
                       : std::nullopt;
    message.deleted = in.optionalBool("deleted").value_or(false);
    row.deleted = message.deleted;

    const Json &attachments = in.member("attachments");
    if (!attachments.is_null()) {
        if (!attachments.is_array())
            in.fail("attachments", QStringLiteral("должно быть списком"));
        for (const Json &item : attachments)
            message.attachments.push_back(attachment(item));
    }
    return message;
}

ServerChange change(const Json &object)
{
    const QString what = QStringLiteral("изменение");
    const Json &id = JsonRead::member(object, "id");
    if (!id.is_string())
        throw ServerDataError(what, QStringLiteral("id"), QStringLiteral("должно быть строкой"));
    std::optional<qint64> seq = sequenceNumber(object, "server_seq", what);
    return ServerChange{QString::fromStdString(id.get<std::string>()), seq,
                        Decoded<ServerMessage>::of([&] { return message(object); })};
}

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
        decoded.failure = std::current_exception();
    }
    return decoded;
}

TicketPatch ticket(const Json &object)
{
    const Reader in(object, QStringLiteral("обращение"));
    TicketPatch row;
    row.id = in.requiredString("id");
    row.number = in.requiredInteger("number");
    row.status = in.requiredString("status");
    row.subject = in.optionalString("subject");
    row.resolution = in.optionalString("resolution");
    row.openedAt = in.requiredTime("opened_at");
    row.lastMessageAt = in.requiredTime("last_message_at");
    return row;
}

QuickMessage quickMessage(const Json &object)
{
    const Reader in(object, QStringLiteral("быстрое сообщение"));
    return QuickMessage{in.requiredString("code"), in.requiredString("title"),
                        in.requiredString("body")};
}

Json quickMessagesJson(const std::vector<QuickMessage> &list)
{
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

std::optional<std::vector<QuickMessage>> quickMessagesFrom(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    const Json parsed = Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (!parsed.is_array())
        return std::nullopt;
    std::vector<QuickMessage> list;
    try {
        for (const Json &item : parsed)
            list.push_back(quickMessage(item));
    } catch (const ServerDataError &) {
        return std::nullopt;
    }
    return list;
}

} // namespace ServerObjects
