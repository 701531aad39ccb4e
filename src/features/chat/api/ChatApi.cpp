/*
 * Turns each chat operation into one HTTP request and checks the answer before handing it back.
 * Paged calls build their query with `pageQuery`, and the list calls take the `data` array out of
 * the response with `listOf`, directly or through `pageOf` and `firstOf`, which bound its length.
 * A page or ticket thread that is too long is refused, while tickets and quick messages are cut.
 * The only state is a guarded pointer to the client, which is looked up anew for each request.
 */
#include "features/chat/api/ChatApi.h"

#include "core/ApiClient.h"
#include "core/JsonRead.h"
#include "core/ServerBounds.h"
#include "features/chat/api/ServerObjects.h"

#include <QUrlQuery>
#include <stdexcept>

namespace {

using Json = nlohmann::ordered_json;

/// The `data` member of an answer, which must be a list, moved out of the answer: a page can be
/// large, and nothing else reads it.
Json listOf(ApiResponse &response)
{
    // `contains` is asked first because the non-const `operator[]` would insert a missing key, and
    // would raise the library's own error on an array or a text instead of `ServerDataError`.
    Json *data = response.body.is_object() && response.body.contains("data")
                     ? &response.body["data"]
                     : nullptr;
    if (!data || !data->is_array())
        throw ServerDataError(QStringLiteral("ответ"), QStringLiteral("data"),
                              QStringLiteral("должно быть списком"));
    // Only `data` is emptied by the move; its siblings stay, and `changes` relies on that to read
    // `meta` afterwards.
    return std::move(*data);
}

/// A page asked for with `limit`: a little more is accepted, anything beyond is no answer to
/// that question.
Json pageOf(ApiResponse &response, int limit)
{
    Json list = listOf(response);
    const int most = ServerBounds::pageSlack(limit);
    if (list.size() > size_t(most))
        throw ServerDataError(QStringLiteral("страницу"), QStringLiteral("data"),
                              QStringLiteral("содержит %1 записей, запрошено %2")
                                  .arg(qulonglong(list.size()))
                                  .arg(limit));
    return list;
}

/// A list asked for without a limit: its first `most` entries.
Json firstOf(ApiResponse &response, int most)
{
    Json list = listOf(response);
    // `begin() + most` is a valid position only because the list is known to be longer than
    // `most`; a shorter list stays untouched.
    if (list.size() > size_t(most))
        list.erase(list.begin() + most, list.end());
    return list;
}

// With the name `after`, cursor 41 and limit 100 this gives `after=41&limit=100`; without a cursor
// it gives just `limit=100`.
QUrlQuery pageQuery(const char *cursorName, std::optional<qint64> cursor, int limit)
{
    QUrlQuery query;
    if (cursor)
        query.addQueryItem(QString::fromLatin1(cursorName), QString::number(*cursor));
    query.addQueryItem(QStringLiteral("limit"), QString::number(limit));
    return query;
}

// `what` names the object in the complaint. An empty text is accepted; only finding no text
// raises.
QString requiredText(const Json &object, const char *name, const QString &what)
{
    const std::optional<QString> text = JsonRead::textAt(object, name);
    if (!text)
        throw ServerDataError(what, QString::fromLatin1(name),
                              QStringLiteral("должно быть строкой"));
    return *text;
}

} // namespace

// The QPointer becomes null when the client is destroyed, so a later call fails in `client()`
// instead of using a dangling pointer.
ChatApi::ChatApi(ApiClient &client)
    : _client(&client)
{}

// Raises when the client is already gone. The check covers only the start of a request; the client
// still has to live until the request has finished.
ApiClient &ChatApi::client()
{
    if (!_client)
        throw std::runtime_error("API client closed");
    return *_client;
}

// The response stays non-const so that `pageOf` can move the list out of it instead of copying it.
QCoro::Task<Json> ChatApi::newMessages(std::optional<qint64> after)
{
    const QUrlQuery query = pageQuery("after", after, newPageSize);
    ApiResponse response = co_await client().get(QStringLiteral("/messages"), query);
    co_return pageOf(response, newPageSize);
}

QCoro::Task<ChatApi::ChangePage> ChatApi::changes(qint64 after)
{
    const QUrlQuery query = pageQuery("changed_after", after, changePageSize);
    ApiResponse response = co_await client().get(QStringLiteral("/messages"), query);
    ChangePage page;
    page.changes = pageOf(response, changePageSize);
    const Json &hasMore = JsonRead::member(JsonRead::member(response.body, "meta"), "has_more");
    // A missing, null or non-boolean `has_more` reports no further page instead of raising, so
    // even the text `"true"` counts as false.
    page.hasMore = hasMore.is_boolean() && hasMore.get<bool>();
    co_return page;
}

QCoro::Task<Json> ChatApi::olderMessages(qint64 before)
{
    const QUrlQuery query = pageQuery("before", before, olderPageSize);
    ApiResponse response = co_await client().get(QStringLiteral("/messages"), query);
    co_return pageOf(response, olderPageSize);
}

QCoro::Task<Json> ChatApi::tickets()
{
    ApiResponse response = co_await client().get(QStringLiteral("/tickets"));
    co_return firstOf(response, ServerBounds::ticketsKept);
}

QCoro::Task<Json> ChatApi::ticketMessages(QString ticketId)
{
    // The id goes into the path: encoded, so it can only ever name a ticket.
    const QString path = QStringLiteral("/tickets/") +
                         QString::fromLatin1(QUrl::toPercentEncoding(ticketId)) +
                         QStringLiteral("/messages");
    ApiResponse response = co_await client().get(path);
    Json thread = listOf(response);
    // A thread over the bound is refused rather than cut as in `tickets`, because the caller could
    // not tell a shortened array from a complete one.
    if (thread.size() > size_t(ServerBounds::threadMessagesKept))
        throw ServerDataError(
            QStringLiteral("переписку обращения"), QStringLiteral("data"),
            QStringLiteral("содержит больше %1 сообщений").arg(ServerBounds::threadMessagesKept));
    co_return thread;
}

// The answer's body is dropped; finishing without an exception is the only sign of success.
QCoro::Task<> ChatApi::markRead(qint64 upToSeq)
{
    Json body;
    body["up_to_seq"] = upToSeq;
    co_await client().post(QStringLiteral("/messages/read"), body);
}

// Unlike the calls that return raw JSON, this one decodes every entry it keeps, so a single bad
// object fails the whole call and the entries already read are lost.
QCoro::Task<std::vector<QuickMessage>> ChatApi::quickMessages()
{
    ApiResponse response = co_await client().get(QStringLiteral("/quick-messages"));
    std::vector<QuickMessage> list;
    // The range-for keeps the temporary list from `firstOf` alive until the loop ends, so `object`
    // stays a valid reference.
    for (const Json &object : firstOf(response, ServerBounds::quickMessagesKept))
        list.push_back(ServerObjects::quickMessage(object));
    co_return list;
}

Json ChatApi::deliveryBody(const Outgoing &message)
{
    // Starts as null and becomes an object at the first `operator[]`. Since `ordered_json` keeps
    // insertion order, the order of these statements is the order in the request: id `a1` with the
    // text `Hi` gives `{"client_message_id":"a1","body":"Hi"}`.
    Json body;
    body["client_message_id"] = message.clientMessageId.toStdString();
    // A body that is set but empty is still sent as `""`; only an unset one is left out.
    if (message.body)
        body["body"] = message.body->toStdString();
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

QCoro::Task<ChatApi::Delivered> ChatApi::deliver(Outgoing message)
{
    const Json body = deliveryBody(message);
    ApiResponse answer = co_await client().post(QStringLiteral("/messages"), body);
    // On an object answer a missing `data` is inserted as null. Any other answer is examined as it
    // stands. Neither is an object, so both end in the error below.
    Json &data = answer.body.is_object() ? answer.body["data"] : answer.body;
    Delivered delivered;
    if (data.is_object()) {
        delivered.message = std::move(data["message"]);
        delivered.ticket = std::move(data["ticket"]);
    }
    // Members that were missing have become null by now, so this one check covers absence as well
    // as a wrong type. Of the contents, only the message's `id` is looked at here.
    if (!delivered.message.is_object() || !delivered.ticket.is_object())
        throw ServerDataError(QStringLiteral("ответ на сообщение"), QStringLiteral("data"),
                              QStringLiteral("должно содержать объекты message и ticket"));
    delivered.messageId = requiredText(delivered.message, "id", QStringLiteral("сообщение"));
    co_return delivered;
}

// Announces a file and builds the slot from the answer. The id, the address and the headers are
// checked in that order, and the first failure raises, so a partly filled slot is not returned.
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
    // An id that is too long is refused, since a shortened one would no longer name this upload.
    if (slot.uploadId.size() > ServerBounds::longestWord)
        throw ServerDataError(what, QStringLiteral("upload_id"),
                              QStringLiteral("длиннее %1 знаков").arg(ServerBounds::longestWord));
    const QString url = requiredText(data, "url", what);
    if (url.size() > ServerBounds::longestUrl)
        throw ServerDataError(what, QStringLiteral("url"),
                              QStringLiteral("длиннее %1 знаков").arg(ServerBounds::longestUrl));
    slot.url = QUrl(url);
    // The address comes from the server: only an HTTP(S) address may receive the file, never a
    // local path.
    if (!slot.url.isValid() ||
        (slot.url.scheme() != QLatin1String("http") && slot.url.scheme() != QLatin1String("https")))
        throw ServerDataError(what, QStringLiteral("url"), QStringLiteral("не адрес HTTP(S)"));
    const Json &announced = JsonRead::member(data, "headers");
    // Absent or null headers leave the slot's list empty; anything else must be an object of
    // texts.
    if (!announced.is_null()) {
        if (!announced.is_object())
            throw ServerDataError(what, QStringLiteral("headers"),
                                  QStringLiteral("должно быть объектом"));
        if (announced.size() > size_t(ServerBounds::uploadHeadersKept))
            throw ServerDataError(
                what, QStringLiteral("headers"),
                QStringLiteral("больше %1 заголовков").arg(ServerBounds::uploadHeadersKept));
        for (auto it = announced.begin(); it != announced.end(); ++it) {
            if (!it->is_string())
                throw ServerDataError(what, QStringLiteral("headers"),
                                      QStringLiteral("значения должны быть строками"));
            // These sizes count UTF-8 bytes, whereas the QString sizes above count UTF-16 units:
            // `é` is two here and one there.
            if (it.key().size() > size_t(ServerBounds::longestWord) ||
                it->get_ref<const std::string &>().size() >
                    size_t(ServerBounds::longestHeaderValue))
                throw ServerDataError(what, QStringLiteral("headers"),
                                      QStringLiteral("заголовок длиннее допустимого"));
            // The headers keep the server's order, because `ordered_json` iterates in the order
            // the members were parsed.
            slot.headers.append({QByteArray::fromStdString(it.key()),
                                 QByteArray::fromStdString(it->get<std::string>())});
        }
    }
    co_return slot;
}

// The body is moved out whole and unchecked, so judging its shape is left to the caller.
QCoro::Task<Json> ChatApi::authorizeChannel(QString socketId, QString channel)
{
    Json body;
    body["socket_id"] = socketId.toStdString();
    body["channel_name"] = channel.toStdString();
    ApiResponse response = co_await client().post(QStringLiteral("/broadcasting/auth"), body);
    co_return std::move(response.body);
}
