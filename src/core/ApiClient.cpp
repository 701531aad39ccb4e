/*
 * Sends HTTP requests as coroutines. The get and post helpers only fill an ApiRequest; send
 * collects the headers, awaits the exchange, then either returns the answer or converts the
 * failure, logs it, passes it to react and throws a RequestError. The headers that went out are
 * kept beside the request, so react can name the key the server refused. Hooks may be left empty;
 * each is tested before it is called.
 */
#include "core/ApiClient.h"

#include "core/AppLog.h"
#include "core/HttpExchange.h"
#include "core/ServerBounds.h"

#include <QPointer>

namespace {

const QString httpTag = QStringLiteral("http");
const QString arrow = QStringLiteral(" → ");

// The floor of 1 ms keeps a small scale from truncating to zero: 10 ms at 0.01 gives 0.1, cut to
// 0, then raised to 1.
std::chrono::milliseconds scaled(std::chrono::milliseconds value, double scale)
{
    return std::chrono::milliseconds(std::max<qint64>(1, qint64(double(value.count()) * scale)));
}

} // namespace

ApiClient::ApiClient(Options options, Hooks hooks, QObject *parent)
    : QObject(parent)
    , _options(std::move(options))
    , _hooks(std::move(hooks))
{
    // The terminal key and the pairing secret go to the configured server only.
    _network.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

// Arguments come by value so that they live in the coroutine's frame and outlast the caller's
// temporaries.
QCoro::Task<ApiResponse> ApiClient::get(QString path, QUrlQuery query,
                                        QList<std::pair<QByteArray, QByteArray>> headers)
{
    ApiRequest request;
    request.method = "GET";
    request.path = std::move(path);
    request.query = std::move(query);
    request.headers = std::move(headers);
    co_return co_await send(std::move(request));
}

QCoro::Task<ApiResponse> ApiClient::post(QString path, std::optional<nlohmann::ordered_json> body,
                                         QList<std::pair<QByteArray, QByteArray>> headers)
{
    ApiRequest request;
    request.method = "POST";
    request.path = std::move(path);
    request.body = std::move(body);
    request.headers = std::move(headers);
    co_return co_await send(std::move(request));
}

QString ApiClient::label(const ApiRequest &request, std::chrono::steady_clock::time_point now)
{
    QString text = QString::fromLatin1(request.method) + u' ' + request.path;
    if (request.startedAt) {
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(now - *request.startedAt);
        text += QStringLiteral(" %1 мс").arg(elapsed.count());
    }
    return text;
}

// One trailing slash of the base path is dropped and none is inserted, so request.path must begin
// with its own: "/api/v1/" and "/me" give "/api/v1/me".
QUrl ApiClient::urlFor(const ApiRequest &request) const
{
    QUrl url = _options.baseUrl;
    QString path = url.path();
    if (path.endsWith(u'/'))
        path.chop(1);
    url.setPath(path + request.path);
    if (!request.query.isEmpty())
        url.setQuery(request.query);
    return url;
}

QCoro::Task<ApiResponse> ApiClient::send(ApiRequest request)
{
    // The client can be destroyed while this coroutine is suspended. The pointer then turns null,
    // so it is tested after each wait before a member is touched.
    QPointer<ApiClient> self(this);

    // Request stage: the key (from the short cache), then the start time.
    RequestInfo sent;
    sent.method = request.method;
    sent.path = request.path;
    sent.headers << std::pair{QByteArray("Accept"), QByteArray("application/json")}
                 << std::pair{QByteArray("X-Client-Version"), _options.clientVersion.toUtf8()};
    if (request.body)
        sent.headers << std::pair{QByteArray("Content-Type"), QByteArray("application/json")};
    if (_hooks.readKey) {
        const std::optional<QString> key = co_await _hooks.readKey();
        if (!self)
            throw std::runtime_error("API client gone");
        if (key)
            sent.headers << std::pair{QByteArray("Authorization"), ("Bearer " + *key).toUtf8()};
    }
    // Extra headers go last: setRawHeader replaces an earlier value of the same name, so a request
    // can override a default.
    sent.headers += request.headers;
    // Taken after the key is read, so the logged time leaves out that wait.
    request.startedAt = std::chrono::steady_clock::now();

    HttpExchange exchange;
    exchange.request = QNetworkRequest(urlFor(request));
    for (const auto &[name, value] : sent.headers)
        exchange.request.setRawHeader(name, value);
    exchange.method = request.method;
    if (request.body)
        exchange.body = QByteArray::fromStdString(request.body->dump());
    exchange.connectTimeout = scaled(connectTimeout, _options.timeScale);
    exchange.receiveTimeout = scaled(receiveTimeout, _options.timeScale);
    exchange.decodeJson = !request.bytesResponse;
    if (exchange.decodeJson)
        exchange.longestAnswer = longestJsonAnswer;

    HttpResult result = co_await performExchange(_network, std::move(exchange));
    if (!self)
        throw std::runtime_error("API client gone");

    if (!result.failure) {
        AppLog::info(httpTag, label(request) + arrow + QString::number(result.status));
        co_return ApiResponse{result.status, std::move(result.body), std::move(result.bytes)};
    }

    // Error stage: convert, log, react, fail.
    const TransportFailure &failure = *result.failure;
    AppException error = AppException::fromTransportError(failure);
    const std::optional<int> status =
        failure.response ? std::optional<int>(failure.response->status) : std::nullopt;
    // Reads like "GET /me 184 мс → 401 some_code: text"; without a response the failure kind, such
    // as connectionError, takes the place of the status.
    QString line =
        label(request) + arrow + (status ? QString::number(*status) : toString(failure.kind));
    if (error.code())
        line += u' ' + *error.code();
    line += QStringLiteral(": ") + error.message();
    AppLog::warn(httpTag, line);
    react(error, status, sent);
    // The failure is moved from only here, because the reference above points to the same object
    // and was read until now.
    throw RequestError(std::move(*result.failure), std::move(error), std::move(sent));
}

// The error code is judged before the status: a 401 carrying terminal_disabled calls only that
// hook and leaves the key cache alone.
void ApiClient::react(const AppException &error, const std::optional<int> &status,
                      const RequestInfo &sent)
{
    const QString code = error.code().value_or(QString());
    if (code == QLatin1String("client_outdated")) {
        const auto min = error.details().find("min_version");
        const QString minVersion =
            min != error.details().end() && min->is_string()
                ? ServerBounds::cut(QString::fromStdString(min->get<std::string>()),
                                    ServerBounds::longestName)
                : QString();
        if (_hooks.clientOutdated)
            _hooks.clientOutdated(minVersion);
        return;
    }
    if (code == QLatin1String("terminal_disabled")) {
        if (_hooks.terminalDisabled)
            _hooks.terminalDisabled(error.message());
        return;
    }
    // An empty status never equals 401, so a failure without a response does not count as a
    // refused key.
    if (status == 401) {
        if (_hooks.dropKeyCache)
            _hooks.dropKeyCache();
        // Taken from the headers that were sent, since the current key may have changed during the
        // exchange. "Bearer abc" gives "abc"; without the header the hook receives no key.
        std::optional<QString> key;
        if (const auto header = sent.header("Authorization")) {
            QString value = QString::fromUtf8(*header);
            const qsizetype at = value.indexOf(QLatin1String("Bearer "));
            if (at >= 0)
                value.remove(at, 7);
            key = value;
        }
        if (_hooks.keyRejected)
            _hooks.keyRejected(key);
    }
}
