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
    /// Called with the head of the first request of a connection. Returning true takes the
    /// socket over (a WebSocket upgrade); its bytes are still unread.
    virtual bool takeUpgrade(const HttpRequest &head, QTcpSocket *socket) = 0;
    /// Called with a request's head: a sink to stream the body into, or null to collect it.
    virtual std::shared_ptr<BodySink> bodySink(const HttpRequest &head) = 0;
    /// Called once the whole request arrived; `respond` may be called later (delays).
    virtual void handle(HttpRequest request, std::shared_ptr<BodySink> sink, Respond respond) = 0;
};
