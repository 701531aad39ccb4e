#pragma once

#include "core/RequestError.h"

#include <QCoroTask>
#include <QNetworkAccessManager>
#include <QObject>
#include <QUrl>
#include <QUrlQuery>
#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>

/// A decoded 2xx answer.
struct ApiResponse
{
    int status = 0;
    /// The decoded JSON body (null for an empty body); unset when bytes were asked for.
    nlohmann::ordered_json body;
    QByteArray bytes;
};

/// One request of the API client, path relative to the API base.
struct ApiRequest
{
    QByteArray method = "GET";
    QString path;
    QUrlQuery query;
    std::optional<nlohmann::ordered_json> body;
    /// Extra headers for this one request.
    QList<std::pair<QByteArray, QByteArray>> headers;
    /// Keep the answer's bytes instead of decoding JSON.
    bool bytesResponse = false;
    /// Set by the request stage when the request leaves the pipeline.
    std::optional<std::chrono::steady_clock::time_point> startedAt;
};

/// The one client of the support server's HTTP API: base address, time-outs, default headers, one
/// log line per request, every failure turned into a `RequestError` carrying an `AppException`,
/// and the three server verdicts handed to whoever handles them.
class ApiClient : public QObject
{
    Q_OBJECT

public:
    /// What the pipeline needs from the rest of the application, looked up when a request passes.
    struct Hooks
    {
        std::function<QCoro::Task<std::optional<QString>>()> readKey;
        std::function<void()> dropKeyCache;
        std::function<void(const QString &minVersion)> clientOutdated;
        std::function<void(const QString &message)> terminalDisabled;
        std::function<void(const std::optional<QString> &rejectedKey)> keyRejected;
    };

    struct Options
    {
        /// The server's address followed by "/api/v1".
        QUrl baseUrl;
        /// Copied into X-Client-Version.
        QString clientVersion;
        /// Multiplies both time-outs; tests shrink them.
        double timeScale = 1.0;
    };

    static constexpr std::chrono::milliseconds connectTimeout{10'000};
    static constexpr std::chrono::milliseconds receiveTimeout{30'000};
    /// The largest JSON answer read: a page of messages is some ten kilobytes, so anything near
    /// this is a broken or hostile server, refused before it fills the memory.
    static constexpr qint64 longestJsonAnswer = 16 * 1024 * 1024;

    ApiClient(Options options, Hooks hooks, QObject *parent = nullptr);

    using Headers = QList<std::pair<QByteArray, QByteArray>>;

    // Defaults are written without braces: g++ 12 miscompiles braced temporaries in a co_await.
    QCoro::Task<ApiResponse> get(QString path, QUrlQuery query = QUrlQuery(),
                                 Headers headers = Headers());
    QCoro::Task<ApiResponse> post(QString path,
                                  std::optional<nlohmann::ordered_json> body = std::nullopt,
                                  Headers headers = Headers());
    /// Runs one request through the request, response and error stages.
    QCoro::Task<ApiResponse> send(ApiRequest request);

    const QUrl &baseUrl() const { return _options.baseUrl; }
    QNetworkAccessManager &network() { return _network; }

    /// "GET /me 184 мс"; without a start time the elapsed part is left out.
    static QString
    label(const ApiRequest &request,
          std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());

private:
    QUrl urlFor(const ApiRequest &request) const;
    void react(const AppException &error, const std::optional<int> &status,
               const RequestInfo &sent);

    Options _options;
    Hooks _hooks;
    QNetworkAccessManager _network;
};
