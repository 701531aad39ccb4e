/*
 * Turns one asynchronous network request into a blocking call and keeps the reply as received for
 * tests to compare. HTTP errors are ordinary answers here, and a call that gets no response ends
 * with status 0.
 */
#include "DeskHttp.h"

#include <QBuffer>
#include <QEventLoop>
#include <QNetworkReply>
#include <QTimer>
#include <memory>

QByteArray DeskHttp::Answer::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

// Indexing a const JSON object by a missing key is undefined, so each level is checked before it
// is read.
std::string DeskHttp::Answer::errorCode() const
{
    if (body.is_object() && body.contains("error") && body["error"].is_object() &&
        body["error"].contains("code") && body["error"]["code"].is_string())
        return body["error"]["code"].get<std::string>();
    return {};
}

DeskHttp::Answer DeskHttp::send(const QByteArray &method, const QString &pathOrUrl,
                                const QByteArray &body,
                                const QList<QPair<QByteArray, QByteArray>> &headers)
{
    const QUrl url = pathOrUrl.startsWith(QStringLiteral("http"))
                         ? QUrl(pathOrUrl)
                         : QUrl(_baseUrl + QStringLiteral("/api/v1") + pathOrUrl);
    QNetworkRequest request(url);
    request.setRawHeader("Accept", "application/json");
    if (!body.isEmpty())
        request.setRawHeader("Content-Type", "application/json");
    if (!_bearer.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + _bearer);
    if (!_clientVersion.isEmpty())
        request.setRawHeader("X-Client-Version", _clientVersion);
    // Set last so that a caller's header replaces a default, as when an upload passes image/png
    // over application/json.
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);
    auto *buffer = new QBuffer;
    buffer->setData(body);
    std::unique_ptr<QNetworkReply> reply(_network.sendCustomRequest(request, method, buffer));
    // The request reads the buffer while it runs, so the reply takes ownership and both go
    // together.
    buffer->setParent(reply.get());
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(15000, &loop, &QEventLoop::quit);
    // A quit() before exec() is lost, so entering the loop with a finished reply would wait out
    // the 15 seconds.
    if (!reply->isFinished())
        loop.exec();
    Answer answer;
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.raw = reply->readAll();
    answer.headers = reply->rawHeaderPairs();
    answer.body = nlohmann::ordered_json::parse(answer.raw.constBegin(), answer.raw.constEnd(),
                                                nullptr, false);
    if (answer.body.is_discarded())
        answer.body = nullptr;
    return answer;
}
