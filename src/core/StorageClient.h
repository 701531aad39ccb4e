#pragma once

#include "core/ApiClient.h"
#include "core/CancelToken.h"

#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <functional>

/// The bare HTTP client for absolute addresses (signed storage URLs): no base address, no default
/// headers, no time-outs, no pipeline. Its failures are `RequestError`s without an
/// `AppException`; nothing is logged and nothing reacts to them.
class StorageClient : public QObject
{
    Q_OBJECT

public:
    using Headers = QList<std::pair<QByteArray, QByteArray>>;
    using Progress = std::function<void(qint64 sent, qint64 total)>;

    explicit StorageClient(QObject *parent = nullptr);

    /// PUT of a file's bytes, streamed from disk on this thread (`putStreamed`), with upload
    /// progress and cancellation. Throws `std::runtime_error` when the file cannot be opened.
    QCoro::Task<ApiResponse> putFile(QUrl url, QString filePath, Headers headers = Headers(),
                                     Progress progress = Progress(),
                                     QPointer<CancelToken> cancel = QPointer<CancelToken>());
    /// GET of an absolute address; the answer's bytes.
    QCoro::Task<ApiResponse> get(QUrl url, Headers headers = Headers(),
                                 QPointer<CancelToken> cancel = QPointer<CancelToken>());

private:
    QNetworkAccessManager _network;
};
