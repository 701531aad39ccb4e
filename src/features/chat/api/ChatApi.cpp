/*
 * Turns each chat operation into one HTTP request and checks the shape of what comes back. The
 * paged reads share `pageQuery`, and list answers go through `listOf`, which hands the elements on
 * undecoded. The calls that return typed results check the members they unpack and raise
 * `ServerDataError` on a mismatch. No cursor or other progress is kept between calls, so the
 * caller supplies the position each time.
 */
#include "features/chat/api/ChatApi.h"

#include "core/ApiClient.h"
#include "core/JsonRead.h"
#include "features/chat/api/ServerObjects.h"

#include <QUrlQuery>
#include <stdexcept>

namespace {

using Json = nlohmann::ordered_json;

/// The `data` member of an answer, which must be a list.
Json listOf(const ApiResponse &response)
{
    // The list is returned by value, so it stays usable after the response it was read from is
    // gone.
    const Json &data = JsonRead::member(response.body, "data");
    if (!data.is_array())
        throw ServerDataError(QStringLiteral("ответ"), QStringLiteral("data"),
                              QStringLiteral("должно быть списком"));
    return data;
}

// With the name "after", cursor 120 and limit 100 this gives `after=120&limit=100`; without a
// cursor only `limit=100` is sent.
QUrlQuery pageQuery(const char *cursorName, std::optional<qint64> cursor, int limit)
{
    QUrlQuery query;
    if (cursor)
        query.addQueryItem(QString::fromLatin1(cursorName), QString::number(*cursor));
    query.addQueryItem(QStringLiteral("limit"), QString::number(limit));
    return query;
}

// `what` is the object's name for the error text, so the complaint says both which object and
// which member was wrong.
QString requiredText(const Json &object, const char *name, const QString &what)
{
    const std::optional<QString> text = JsonRead::textAt(object, name);
    if (!text)
        throw ServerDataError(what, QString::fromLatin1(name),
                              QStringLiteral("должно быть строкой"));
    return *text;
}

} // namespace

ChatApi::ChatApi(ApiClient &client)
    : _client(&client)
{}

// Each call fetches the client through here, so one that is already destroyed gives an exception
// instead of a null dereference. The test covers only the start of a request, not the time spent
// waiting for it.
ApiClient &ChatApi::client()
{
    if (!_client)
        throw std::runtime_error("API client closed");
    return *_client;
}

QCoro::Task<Json> ChatApi::newMessages(std::optional<qint64> after)
{
    const QUrlQuery query = pageQuery("after", after, newPageSize);
    const ApiResponse response = co_await client().get(QStringLiteral("/messages"), query);
    co_return listOf(response);
}

// Returns a single page. The caller works out the next cursor from the changes and calls again
// while `hasMore` is true.
QCoro::Task<ChatApi::ChangePage> ChatApi::changes(qint64 after)
{
    const QUrlQuery query = pageQuery("changed_after", after, changePageSize);
    const ApiResponse response = co_await client().get(QStringLiteral("/messages"), query);
    ChangePage page;
    page.changes = listOf(response);
    const Json &hasMore = JsonRead::member(JsonRead::member(response.body, "meta"), "has_more");
    // The type is tested before the value is read, so a missing flag, a 1 or the text "true" all
    // end the paging.
    page.hasMore = hasMore.is_boolean() && hasMore.get<bool>();
    co_return page;
}

QCoro::Task<Json> ChatApi::olderMessages(qint64 before)
{
    const QUrlQuery query = pageQuery("before", before, olderPageSize);
    const ApiResponse response = co_await client().get(QStringLiteral("/messages"), query);
    co_return listOf(response);
}

QCoro::Task<Json> ChatApi::tickets()
{
    const ApiResponse response = co_await client().get(QStringLiteral("/tickets"));
    co_return listOf(response);
}

// An id such as `a/b` becomes `/tickets/a%2Fb/messages`, so a slash inside it adds no path
// segment.
QCoro::Task<Json> ChatApi::ticketMessages(QString ticketId)
{
    // The id goes into the path: encoded, so it can only ever name a ticket.
    const QString path = QStringLiteral("/tickets/") +
                         QString::fromLatin1(QUrl::toPercentEncoding(ticketId)) +
                         QStringLiteral("/messages");
    const ApiResponse response = co_await client().get(path);
    co_return listOf(response);
}

QCoro::Task<> ChatApi::markRead(qint64 upToSeq)
{
    Json body;
    body["up_to_seq"] = upToSeq;
    co_await client().post(QStringLiteral("/messages/read"), body);
}

// Unlike the message lists, this one is decoded here, so a single bad entry fails the whole call
// and no partial list is returned.
QCoro::Task<std::vector<QuickMessage>> ChatApi::quickMessages()
{
    const ApiResponse response = co_await client().get(QStringLiteral("/quick-messages"));
    std::vector<QuickMessage> list;
    for (const Json &object : listOf(response))
        list.push_back(ServerObjects::quickMessage(object));
    co_return list;
}

// The members keep their insertion order because `Json` is an ordered type. A message without text
// but with upload `u1` gives `{"client_message_id":"c1","upload_ids":["u1"]}`.
Json ChatApi::deliveryBody(const Outgoing &message)
{
    Json body;
    body["client_message_id"] = message.clientMessageId.toStdString();
    if (message.body)
        body["body"] = message.body->toStdString();
    // An empty list is left out altogether, not sent as `[]`.
    if (!message.uploadIds.isEmpty()) {
        Json ids = Json::array();
        for (const QString &uploadId : message.uploadIds)
            ids.push_back(uploadId.toStdString());
        body["upload_ids"] = std::move(ids);
    }
    if (message.quickCode)
        body["quick_code"] = message.quickCode->toStdString();
    return body;
}

// The message is taken by value so that the coroutine owns it for as long as it is suspended.
QCoro::Task<ChatApi::Delivered> ChatApi::deliver(Outgoing message)
{
    const Json body = deliveryBody(message);
    const ApiResponse answer = co_await client().post(QStringLiteral("/messages"), body);
    const Json &data = JsonRead::member(answer.body, "data");
    Delivered delivered;
    delivered.message = JsonRead::member(data, "message");
    delivered.ticket = JsonRead::member(data, "ticket");
    // Both objects are checked before the id is read, so the caller gets either a complete
    // `Delivered` or an exception.
    if (!delivered.message.is_object() || !delivered.ticket.is_object())
        throw ServerDataError(QStringLiteral("ответ на сообщение"), QStringLiteral("data"),
                              QStringLiteral("должно содержать объекты message и ticket"));
    delivered.messageId = requiredText(delivered.message, "id", QStringLiteral("сообщение"));
    co_return delivered;
}

// Announces the file by name, type and size only; the bytes are sent separately, to the address in
// the returned slot.
QCoro::Task<ChatApi::UploadSlot> ChatApi::announceUpload(QString name, QString mime, qint64 bytes)
{
    const QString what = QStringLiteral("ответ на загрузку");
    Json announcement;
    announcement["filename"] = name.toStdString();
    announcement["mime"] = mime.toStdString();
    announcement["bytes"] = bytes;
    const ApiResponse answer = co_await client().post(QStringLiteral("/uploads"), announcement);
    const Json &data = JsonRead::member(answer.body, "data");
    if (!data.is_object())
        throw ServerDataError(what, QStringLiteral("data"), QStringLiteral("должно быть объектом"));
    UploadSlot slot;
    slot.uploadId = requiredText(data, "upload_id", what);
    slot.url = QUrl(requiredText(data, "url", what));
    // The address comes from the server: only an HTTP(S) address may receive the file, never a
    // local path.
    if (!slot.url.isValid() ||
        (slot.url.scheme() != QLatin1String("http") && slot.url.scheme() != QLatin1String("https")))
        throw ServerDataError(what, QStringLiteral("url"), QStringLiteral("не адрес HTTP(S)"));
    const Json &announced = JsonRead::member(data, "headers");
    // Absent or null headers mean none are needed. Anything else must be an object whose values
    // are all strings, since a header dropped silently could make the upload fail later with a
    // less clear cause.
    if (!announced.is_null()) {
        if (!announced.is_object())
            throw ServerDataError(what, QStringLiteral("headers"),
                                  QStringLiteral("должно быть объектом"));
        for (auto it = announced.begin(); it != announced.end(); ++it) {
            if (!it->is_string())
                throw ServerDataError(what, QStringLiteral("headers"),
                                      QStringLiteral("значения должны быть строками"));
            slot.headers.append({QByteArray::fromStdString(it.key()),
                                 QByteArray::fromStdString(it->get<std::string>())});
        }
    }
    co_return slot;
}

// Returns the whole body instead of its `data` member, so the shape of this answer is left for the
// caller to check.
QCoro::Task<Json> ChatApi::authorizeChannel(QString socketId, QString channel)
{
    Json body;
    body["socket_id"] = socketId.toStdString();
    body["channel_name"] = channel.toStdString();
    const ApiResponse response = co_await client().post(QStringLiteral("/broadcasting/auth"), body);
    co_return response.body;
}
