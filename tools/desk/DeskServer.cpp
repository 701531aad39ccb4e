/*
 * Builds the desk's store, services and routes, then answers HTTP requests through them. handle()
 * first looks for an injected fault, which may replace, delay or spoil the reply; otherwise
 * answer() logs client calls, checks the client version, finds the route, authenticates and lets
 * run() call the handler. Below handle(), refusals travel as thrown ApiError, and answer() turns
 * them into responses. Construction only prepares the parts, so listen() has to follow it.
 */
#include "DeskServer.h"

#include "DeskServices.h"
#include "agent/DeskAgent.h"
#include "api/AdminChatApi.h"
#include "api/AdminRealtimeApi.h"
#include "api/AdminSystemApi.h"
#include "api/AdminTerminalsApi.h"
#include "api/MessagesApi.h"
#include "api/PairingApi.h"
#include "api/SessionApi.h"
#include "api/UploadsApi.h"
#include "core/ApiError.h"
#include "core/Crypto.h"
#include "core/Versions.h"
#include "http/HttpServer.h"
#include "http/ServerTls.h"
#include "realtime/RealtimeHub.h"
#include "service/ChatService.h"
#include "service/SettingsService.h"
#include "service/TerminalService.h"
#include "service/UploadService.h"
#include "store/DeskStore.h"

#include <QDir>
#include <QRegularExpression>
#include <QTimer>

DeskServer::DeskServer(const DeskOptions &options, QObject *parent)
    : QObject(parent)
    , _options(options)
{
    // An explicit folder wins, then one beside the database (desk.db gives desk.db.files), and
    // with neither a temporary folder that lives as long as this object.
    QString storage = _options.storageDir;
    if (storage.isEmpty() && !_options.databasePath.isEmpty())
        storage = _options.databasePath + QStringLiteral(".files");
    if (storage.isEmpty()) {
        _temporaryStorage = std::make_unique<QTemporaryDir>();
        if (!_temporaryStorage->isValid())
            throw std::runtime_error("cannot create a temporary storage folder");
        storage = _temporaryStorage->path();
    }
    if (!QDir().mkpath(storage))
        throw std::runtime_error("cannot create the storage folder " + storage.toStdString());
    // Written back because the upload service below is given the resolved folder, not the one from
    // the command line.
    _options.storageDir = storage;

    // Each service takes references to parts that must already exist: chat needs uploads, uploads
    // need settings, settings need the store. The header declares the members in a matching order,
    // so destruction runs backwards and users go before what they use.
    _store = std::make_unique<DeskStore>(_options.databasePath);
    _settings = std::make_unique<SettingsService>(*_store, _events);
    _settings->initialise(_options.realtimeKey, _options.realtimeSecret, _options.realtimePath);
    _terminals = std::make_unique<TerminalService>(*_store, _events, *_settings);
    _uploads = std::make_unique<UploadService>(*_store, *_settings, _options.storageDir);
    _chat = std::make_unique<ChatService>(*_store, _events, *_settings, *_uploads);
    _hub = std::make_unique<RealtimeHub>(*_settings, _events, _options.activityTimeoutSeconds);
    _services = std::unique_ptr<DeskServices>(new DeskServices{
        *_store, _events, *_settings, *_terminals, *_uploads, *_chat, *_hub, _faults, _log});

    PairingApi::addRoutes(_router, *_services);
    SessionApi::addRoutes(_router, *_services);
    MessagesApi::addRoutes(_router, *_services);
    UploadsApi::addRoutes(_router, *_services);
    AdminTerminalsApi::addRoutes(_router, *_services);
    AdminChatApi::addRoutes(_router, *_services);
    AdminRealtimeApi::addRoutes(_router, *_services);
    AdminSystemApi::addRoutes(_router, *_services);

    std::optional<QSslConfiguration> tls;
    if (_options.usesTls())
        tls = ServerTls::load(_options.tlsCertificatePath, _options.tlsKeyPath);
    _http = std::make_unique<HttpServer>(*this, tls);
    if (_options.agent)
        _agent = std::make_unique<DeskAgent>(*_store, _events, *_terminals, *_chat,
                                             _options.agentTimeScale);
}

// Defined here, where the types the header only forward declares are complete, as unique_ptr needs
// to delete them.
DeskServer::~DeskServer() = default;

bool DeskServer::listen(QString &error)
{
    // QHostAddress does not look names up, so localhost is mapped by hand and any other name ends
    // in the bad host error.
    const QHostAddress address = _options.host == QLatin1String("localhost")
                                     ? QHostAddress(QHostAddress::LocalHost)
                                     : QHostAddress(_options.host);
    if (address.isNull()) {
        error = QStringLiteral("bad host ") + _options.host;
        return false;
    }
    if (!_http->listen(address, _options.port)) {
        error = _http->errorString();
        return false;
    }
    return true;
}

quint16 DeskServer::port() const
{
    return _http->port();
}

QString DeskServer::baseUrl() const
{
    QString host =
        _options.host == QLatin1String("localhost") ? QStringLiteral("127.0.0.1") : _options.host;
    // An IPv6 literal needs brackets to keep its colons apart from the port's: ::1 becomes [::1].
    if (host.contains(QLatin1Char(':')))
        host = QLatin1Char('[') + host + QLatin1Char(']');
    return QStringLiteral("%1://%2:%3").arg(scheme(), host).arg(port());
}

QString DeskServer::scheme() const
{
    return _options.usesTls() ? QStringLiteral("https") : QStringLiteral("http");
}

bool DeskServer::isUpgrade(const HttpRequest &head) const
{
    return _hub->isUpgrade(head);
}

void DeskServer::takeUpgrade(QTcpSocket *socket)
{
    _hub->takeUpgrade(socket);
}

std::shared_ptr<BodySink> DeskServer::bodySink(const HttpRequest &head)
{
    if (head.method == "PUT" && head.path.startsWith(QStringLiteral("/storage/uploads/")))
        return _uploads->sinkFor(head);
    return nullptr;
}

void DeskServer::handle(HttpRequest request, std::shared_ptr<BodySink> sink, Respond respond)
{
    const QString requestId = Crypto::requestId();
    std::optional<FaultInjector::Fault> fault;
    // Admin paths are never matched against faults, so those routes keep working while faults are
    // set.
    if (!request.path.startsWith(QStringLiteral("/admin")))
        fault = _faults.take(request.method, request.path);
    // Captures by value because a delayed reply runs after handle() has returned; the shared_ptr
    // keeps the sink alive until then. Mutable, since answer() takes the request by non-const
    // reference.
    auto finish = [this, request, sink, respond, requestId, fault]() mutable {
        HttpResponse response;
        // The first matching branch wins: drop, redirect, canned body, error status. A fault that
        // sets only a delay or a cut matches none of them, so the real answer is produced and then
        // altered below.
        if (fault && fault->drop) {
            response.drop = true;
        } else if (fault && !fault->location.isEmpty()) {
            response.status = fault->status;
            response.setHeader("Location", fault->location.toUtf8());
        } else if (fault && fault->body) {
            // Logging normally happens in answer(), which is bypassed here, so client calls are
            // recorded by hand.
            if (request.path.startsWith(QStringLiteral("/api/")))
                _log.record(request);
            response.status = fault->status != 0 ? fault->status : 200;
            response.body = *fault->body;
            response.setHeader("Content-Type", "application/json; charset=utf-8");
        } else if (fault && fault->status != 0) {
            if (request.path.startsWith(QStringLiteral("/api/")))
                _log.record(request);
            response = ApiError(fault->status, fault->code, fault->message).toResponse(requestId);
        } else {
            response = answer(request, sink);
        }
        if (fault && !fault->cut.isEmpty()) {
            response.cut =
                fault->cut == u"stall" ? HttpResponse::Cut::stall : HttpResponse::Cut::close;
            // Half the body, rounded down: 101 bytes are cut after 50.
            response.cutAfter = response.body.size() / 2;
        }
        if (fault && fault->contentLength)
            response.announcedLength = fault->contentLength;
        response.setHeader("X-Request-Id", requestId.toLatin1());
        respond(std::move(response));
    };
    // With this as the timer's context, a pending reply is discarded if the server is destroyed
    // first.
    if (fault && fault->delayMs > 0)
        QTimer::singleShot(fault->delayMs, this, std::move(finish));
    else
        finish();
}

HttpResponse DeskServer::answer(HttpRequest &request, const std::shared_ptr<BodySink> &sink)
{
    RequestContext context{request, nullptr, requestBaseUrl(request), sink};
    const bool clientApi = request.path.startsWith(QStringLiteral("/api/"));
    // Recorded before the checks, so refused requests show up too. The terminal is not known yet
    // and is filled in through logIndex after authentication.
    const qint64 logIndex = clientApi ? _log.record(request) : 0;
    try {
        // The version floor holds for every request but the ping, which tells the floor.
        if (clientApi && request.path != QStringLiteral("/api/v1/ping"))
            checkClientVersion(request);
        const Router::Match match = _router.match(request);
        if (!match.route) {
            if (match.otherMethod)
                throw ApiError(405, "method_not_allowed", "Метод не поддерживается");
            throw ApiError(404, "not_found", "Такого адреса нет");
        }
        switch (match.route->access) {
        case Access::Terminal:
            context.terminal = &_terminals->authenticate(request.header("authorization"));
            _log.setTerminal(logIndex,
                             QString::fromStdString((*context.terminal)["id"].get<std::string>()));
            break;
        case Access::Admin:
            checkAdmin(request);
            break;
        case Access::Public:
        case Access::Storage:
            break;
        }
        return run(*match.route, context);
    } catch (const ApiError &error) {
        return error.toResponse();
    }
}

HttpResponse DeskServer::run(const Router::Route &route, RequestContext &context)
{
    // ApiError passes unchanged to answer(). JSON errors, such as a field of the wrong type,
    // become 422 and must be caught before std::exception, their base class, which would turn them
    // into 400.
    try {
        return route.handler(context);
    } catch (const ApiError &) {
        throw;
    } catch (const nlohmann::json::exception &error) {
        throw ApiError(422, "validation_failed", QStringLiteral("Некорректные данные запроса"),
                       {{"error", error.what()}});
    } catch (const std::exception &error) {
        throw ApiError(400, "bad_request", QStringLiteral("Запрос не выполнен"),
                       {{"error", error.what()}});
    }
}

void DeskServer::checkAdmin(const HttpRequest &request) const
{
    // No configured token leaves the admin routes open; DeskOptions::parse accepts that only for a
    // loopback host.
    if (_options.adminToken.isEmpty())
        return;
    QByteArray given = request.header("x-admin-token");
    // The bearer form is read only when X-Admin-Token is absent or empty, so a wrong X-Admin-Token
    // fails even beside a correct bearer token. The 7 is the length of "Bearer " with its space.
    if (given.isEmpty() && request.header("authorization").startsWith("Bearer "))
        given = request.header("authorization").mid(7).trimmed();
    if (!Crypto::equalConstantTime(given, _options.adminToken.toUtf8()))
        throw ApiError(401, "admin_unauthenticated", "Нужен токен администратора");
}

void DeskServer::checkClientVersion(const HttpRequest &request) const
{
    const std::optional<QString> minimum = _settings->optionalText("min_version");
    const QString current = QString::fromUtf8(request.header("x-client-version"));
    // Passes when no floor is set, when the client sends no version, or when its version is not
    // below the floor.
    if (!minimum || current.isEmpty() || !isVersionBelow(current, *minimum))
        return;
    nlohmann::ordered_json details;
    details["min_version"] = minimum->toStdString();
    throw ApiError(
        426, "client_outdated",
        QStringLiteral("Эта версия приложения больше не поддерживается. Нужна %1 или новее")
            .arg(*minimum),
        details);
}

QString DeskServer::requestBaseUrl(const HttpRequest &request) const
{
    // Accepts a name or IPv4 address, or an IPv6 address in brackets, with an optional port of one
    // to five digits. desk.local:8080 is used as sent; a value holding a slash falls back to
    // baseUrl().
    static const QRegularExpression hostPattern(
        QStringLiteral("^[A-Za-z0-9.\\-]+(:\\d{1,5})?$|^\\[[0-9A-Fa-f:.]+\\](:\\d{1,5})?$"));
    const QString host = QString::fromLatin1(request.header("host"));
    if (!host.isEmpty() && hostPattern.match(host).hasMatch())
        return scheme() + QStringLiteral("://") + host;
    return baseUrl();
}
