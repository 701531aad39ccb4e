#pragma once

#include "DeskOptions.h"
#include "api/FaultInjector.h"
#include "api/RequestLog.h"
#include "api/Router.h"
#include "http/HttpHandler.h"
#include "service/EventBus.h"

#include <QObject>
#include <QTemporaryDir>
#include <memory>

class DeskAgent;
class DeskStore;
class HttpServer;
class SettingsService;
class TerminalService;
class UploadService;
class ChatService;
class RealtimeHub;
struct DeskServices;

/// The local support desk: owns the state, the services and the HTTP front, and puts every
/// request through faults, the version floor, authentication and its route.
class DeskServer : public QObject, public HttpHandler
{
    Q_OBJECT
public:
    /// Throws std::runtime_error when the database, the storage folder or the TLS files cannot be
    /// opened.
    explicit DeskServer(const DeskOptions &options, QObject *parent = nullptr);
    ~DeskServer() override;

    bool listen(QString &error);
    quint16 port() const;
    /// "http://host:port" (or "https://…" with TLS) for the address it listens on.
    QString baseUrl() const;

    bool isUpgrade(const HttpRequest &head) const override;
    void takeUpgrade(QTcpSocket *socket) override;
    std::shared_ptr<BodySink> bodySink(const HttpRequest &head) override;
    void handle(HttpRequest request, std::shared_ptr<BodySink> sink, Respond respond) override;

private:
    HttpResponse answer(HttpRequest &request, const std::shared_ptr<BodySink> &sink);
    HttpResponse run(const Router::Route &route, RequestContext &context);
    void checkAdmin(const HttpRequest &request) const;
    void checkClientVersion(const HttpRequest &request) const;
    QString requestBaseUrl(const HttpRequest &request) const;
    QString scheme() const;

    DeskOptions _options;
    std::unique_ptr<QTemporaryDir> _temporaryStorage;
    std::unique_ptr<DeskStore> _store;
    EventBus _events;
    std::unique_ptr<SettingsService> _settings;
    std::unique_ptr<TerminalService> _terminals;
    std::unique_ptr<UploadService> _uploads;
    std::unique_ptr<ChatService> _chat;
    std::unique_ptr<RealtimeHub> _hub;
    FaultInjector _faults;
    RequestLog _log;
    std::unique_ptr<DeskServices> _services;
    Router _router;
    std::unique_ptr<HttpServer> _http;
    std::unique_ptr<DeskAgent> _agent;
};
