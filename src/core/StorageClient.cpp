/*
 * Uploads files to absolute addresses and fetches bytes from them, turning a failed outcome into a
 * thrown `RequestError`. Uploads go through `putStreamed` on a socket of their own, downloads
 * through `performExchange` on the member network manager. Either way the caller gets the status
 * and raw bytes, with a null JSON body.
 */
#include "core/StorageClient.h"

#include "core/HttpExchange.h"
#include "core/StreamedPut.h"

#include <QFile>
#include <stdexcept>

namespace {

RequestInfo describe(const QByteArray &method, const QUrl &url,
                     const StorageClient::Headers &headers)
{
    // Signed addresses carry their signature in the query: keep only what names the object.
    return RequestInfo{method, url.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo), headers};
}

} // namespace

StorageClient::StorageClient(QObject *parent)
    : QObject(parent)
{
    // Signed headers and addresses are for the storage the server named, nobody else.
    _network.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

QCoro::Task<ApiResponse> StorageClient::putFile(QUrl url, QString filePath, Headers headers,
                                                Progress progress, QPointer<CancelToken> cancel)
{
    // The file lives in the coroutine's frame, so it stays open while `putStreamed` reads from it
    // across suspensions.
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(
            QStringLiteral("файл не открывается: %1").arg(file.errorString()).toStdString());

    // Not through the network access manager: see putStreamed.
    HttpResult result = co_await putStreamed(url, file, file.size(), headers, std::move(progress),
                                             cancel, _stallTimeout);
    // `url` and `headers` were handed on as copies, so they are still whole here to describe the
    // call.
    if (result.failure)
        throw RequestError(std::move(*result.failure), std::nullopt, describe("PUT", url, headers));
    co_return ApiResponse{result.status, nullptr, std::move(result.bytes)};
}

QCoro::Task<ApiResponse> StorageClient::get(QUrl url, Headers headers, QPointer<CancelToken> cancel)
{
    HttpExchange exchange;
    exchange.request = QNetworkRequest(url);
    for (const auto &[name, value] : headers)
        exchange.request.setRawHeader(name, value);
    exchange.decodeJson = false;
    exchange.cancel = cancel;
    HttpResult result = co_await performExchange(_network, std::move(exchange));
    if (result.failure)
        throw RequestError(std::move(*result.failure), std::nullopt, describe("GET", url, headers));
    co_return ApiResponse{result.status, nullptr, std::move(result.bytes)};
}
