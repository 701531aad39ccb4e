#pragma once

#include "core/ApiClient.h"
#include "core/CancelToken.h"

#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <chrono>
#include <functional>

/// The bare HTTP client for absolute addresses (signed storage URLs): no base address, no default
/// headers, no pipeline, no redirects. Its failures are `RequestError`s without an
/// `AppException`; nothing reacts to them. Its one time-out is the upload's stall limit, and the
/// only failures it logs are the ones it decides on itself: a stalled upload, a refused answer.
class StorageClient : public QObject
{
    Q_OBJECT

public:
    using Headers = QList<std::pair<QByteArray, QByteArray>>;
    using Progress = std::function<void(qint64 sent, qint64 total)>;

    explicit StorageClient(QObject *parent = nullptr);

    /// An upload during which the server takes no byte and sends none for this long is abandoned.
    static constexpr std::chrono::milliseconds defaultStallTimeout{60'000};
    void setStallTimeout(std::chrono::milliseconds limit) { _stallTimeout = limit; }

    /// PUT of a file's bytes, streamed from disk on this thread (`putStreamed`), with upload
    /// progress and cancellation. Throws `std::runtime_error` when the file cannot be opened, and
    /// a `RequestError` without status when the upload stalls or the answer is refused.
    QCoro::Task<ApiResponse> putFile(QUrl url, QString filePath, Headers headers = Headers(),
                                     Progress progress = Progress(),
                                     QPointer<CancelToken> cancel = QPointer<CancelToken>());
    /// GET of an absolute address; the answer's bytes.
    QCoro::Task<ApiResponse> get(QUrl url, Headers headers = Headers(),
                                 QPointer<CancelToken> cancel = QPointer<CancelToken>());

private:
    QNetworkAccessManager _network;
    std::chrono::milliseconds _stallTimeout = defaultStallTimeout;
};
