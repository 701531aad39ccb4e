#pragma once

#include "core/AppException.h"
#include "core/CancelToken.h"

#include <QByteArray>
#include <QCoroTask>
#include <QNetworkRequest>
#include <QPointer>
#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>

class QIODevice;
class QNetworkAccessManager;

/// One HTTP exchange as both clients need it: the transport without any pipeline.
struct HttpExchange
{
    QNetworkRequest request;
    QByteArray method = "GET";
    QByteArray body;
    /// When set, the body is streamed from this device instead of `body`.
    QIODevice *bodyDevice = nullptr;
    /// Until the request has been handed to the server (TCP and TLS established, request written).
    std::optional<std::chrono::milliseconds> connectTimeout;
    /// From then on, the longest silence while waiting for the answer.
    std::optional<std::chrono::milliseconds> receiveTimeout;
    /// Decode the answer as JSON (an empty body is JSON null); otherwise keep the bytes.
    bool decodeJson = true;
    /// When set, an answer announced or grown beyond this many bytes is refused (and logged)
    /// before more of it is read, so a hostile or broken server cannot fill the memory.
    std::optional<qint64> longestAnswer;
    std::function<void(qint64 sent, qint64 total)> uploadProgress;
    QPointer<CancelToken> cancel;
};

/// The outcome: a 2xx answer, or the failure with whatever response arrived.
struct HttpResult
{
    int status = 0;
    QByteArray bytes;
    nlohmann::ordered_json body;
    std::optional<TransportFailure> failure;
};

/// Runs one exchange. Never throws for transport problems: they come back as `failure`. Never
/// follows a redirect: a 3xx answer is a failure carrying its status.
QCoro::Task<HttpResult> performExchange(QNetworkAccessManager &network, HttpExchange exchange);
