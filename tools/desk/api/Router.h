#pragma once

#include "http/BodySink.h"
#include "http/HttpRequest.h"
#include "http/HttpResponse.h"

#include <QStringList>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

/// What a route needs before its handler runs.
enum class Access
{
    Public,   ///< anyone (pairing, ping)
    Terminal, ///< a valid terminal key
    Admin,    ///< the admin token, when one is configured
    Storage   ///< a signed storage URL (checked by the handler)
};

/// A request on its way through a handler: the request and, for terminal routes, its terminal.
struct RequestContext
{
    HttpRequest &request;
    nlohmann::ordered_json *terminal = nullptr;
    /// "http://host:port" (or "https://…") as the client reached the desk.
    QString baseUrl;
    /// Where a streamed body went (storage uploads).
    std::shared_ptr<BodySink> sink;
};

/// Matches method and path (with `{name}` segments) to a handler.
class Router
{
public:
    using Handler = std::function<HttpResponse(RequestContext &)>;

    struct Route
    {
        QByteArray method;
        QStringList segments;
        Access access;
        Handler handler;
    };

    struct Match
    {
        const Route *route = nullptr;
        /// The path exists under another method.
        bool otherMethod = false;
    };

    void add(const QByteArray &method, const QString &pattern, Access access, Handler handler);
    Match match(HttpRequest &request) const;

private:
    std::vector<Route> _routes;
};
