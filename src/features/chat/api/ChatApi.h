#pragma once

#include "features/chat/domain/QuickMessage.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>
#include <vector>

class ApiClient;

/// The support server's chat endpoints, one typed call each: the path, the query or body and the
/// unpacking of the answer live here and nowhere else. Lists of server objects are handed back
/// as JSON arrays, so the caller can store them one by one (a bad object fails only itself and
/// what follows); everything else is unpacked. A failed request raises the client's
/// `RequestError`; an answer of the wrong shape raises `ServerDataError`.
class ChatApi
{
public:
    using Json = nlohmann::ordered_json;

    static constexpr int newPageSize = 100;
    static constexpr int changePageSize = 100;
    static constexpr int olderPageSize = 50;

    /// One page of the change feed.
    struct ChangePage
    {
        Json changes;
        /// `meta.has_more` is exactly true.
        bool hasMore = false;
    };

    /// What the server answered to a delivered message: its own copy and the ticket.
    struct Delivered
    {
        QString messageId;
        Json message;
        Json ticket;
    };

    /// Where to send the bytes of an announced file.
    struct UploadSlot
    {
        QString uploadId;
        QUrl url;
        QList<std::pair<QByteArray, QByteArray>> headers;
    };

    /// A message to deliver; absent members stay out of the body.
    struct Outgoing
    {
        QString clientMessageId;
        std::optional<QString> body;
        QStringList uploadIds;
        std::optional<QString> quickCode;
    };

    /// The client must outlive every call.
    explicit ChatApi(ApiClient &client);

    /// GET /messages?after=…&limit=100 (no `after` on an empty store).
    QCoro::Task<Json> newMessages(std::optional<qint64> after);
    /// GET /messages?changed_after=…&limit=100.
    QCoro::Task<ChangePage> changes(qint64 after);
    /// GET /messages?before=…&limit=50.
    QCoro::Task<Json> olderMessages(qint64 before);
    /// GET /tickets.
    QCoro::Task<Json> tickets();
    /// GET /tickets/{id}/messages.
    QCoro::Task<Json> ticketMessages(QString ticketId);
    /// POST /messages/read {"up_to_seq"}.
    QCoro::Task<> markRead(qint64 upToSeq);
    /// GET /quick-messages, checked.
    QCoro::Task<std::vector<QuickMessage>> quickMessages();
    /// POST /messages.
    QCoro::Task<Delivered> deliver(Outgoing message);
    /// POST /uploads {"filename", "mime", "bytes"}.
    QCoro::Task<UploadSlot> announceUpload(QString name, QString mime, qint64 bytes);
    /// POST /broadcasting/auth {"socket_id", "channel_name"}: the whole answer.
    QCoro::Task<Json> authorizeChannel(QString socketId, QString channel);

    /// The request body of `deliver` (members in the server's order, absent ones left out).
    static Json deliveryBody(const Outgoing &message);

private:
    ApiClient &client();

    QPointer<ApiClient> _client;
};
