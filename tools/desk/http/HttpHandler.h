#pragma once

#include "http/BodySink.h"
#include "http/HttpRequest.h"
#include "http/HttpResponse.h"

#include <functional>
#include <memory>

class QTcpSocket;

/// What the HTTP front hands its requests to.
class HttpHandler
{
public:
    using Respond = std::function<void(HttpResponse)>;

    virtual ~HttpHandler() = default;
    /// Whether the head of a connection's first request asks for a WebSocket this handler serves.
    virtual bool isUpgrade(const HttpRequest &head) const = 0;
    /// Takes the socket of such a request over; its bytes are still unread.
    virtual void takeUpgrade(QTcpSocket *socket) = 0;
    /// Called with a request's head: a sink to stream the body into, or null to collect it.
    virtual std::shared_ptr<BodySink> bodySink(const HttpRequest &head) = 0;
    /// Called once the whole request arrived; `respond` may be called later (delays).
    virtual void handle(HttpRequest request, std::shared_ptr<BodySink> sink, Respond respond) = 0;
};
