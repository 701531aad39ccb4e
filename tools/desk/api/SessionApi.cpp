/*
 * Registers the session endpoints, each as a small lambda that passes the request to a desk
 * service and wraps the result in a response. The lambdas hold the desk by reference, so it must
 * outlive the router. Handlers on terminal routes dereference context.terminal, which is null by
 * default, and so rely on the access check having filled it in first.
 */
#include "api/SessionApi.h"

#include "DeskServices.h"
#include "api/Router.h"
#include "core/ApiError.h"
#include "core/JsonInput.h"
#include "core/Time.h"
#include "realtime/RealtimeHub.h"
#include "service/SettingsService.h"
#include "service/TerminalService.h"

namespace {

/// The body of a channel authorisation: JSON from our client, a form from other Pusher clients.
std::pair<QString, QString> channelRequest(const HttpRequest &request)
{
    // Any other content type, or none at all, is read as JSON.
    if (request.header("content-type").startsWith("application/x-www-form-urlencoded")) {
        // QUrlQuery leaves "+" alone, though in a form it means a space. It is replaced before
        // decoding, so "a+b" gives "a b" while an escaped "%2B" still comes out as a plus.
        const QUrlQuery form(QString::fromUtf8(request.body).replace(QLatin1Char('+'), "%20"));
        const QString socketId = form.queryItemValue("socket_id", QUrl::FullyDecoded);
        const QString channel = form.queryItemValue("channel_name", QUrl::FullyDecoded);
        if (socketId.isEmpty())
            throw ApiError::invalid("socket_id", "Не заполнено поле socket_id");
        if (channel.isEmpty())
            throw ApiError::invalid("channel_name", "Не заполнено поле channel_name");
        return {socketId, channel};
    }
    const auto body = JsonInput::object(request.body);
    return {JsonInput::requireString(body, "socket_id", 100),
            JsonInput::requireString(body, "channel_name", 200)};
}

} // namespace

void SessionApi::addRoutes(Router &router, DeskServices &desk)
{
    router.add("GET", "/api/v1/me", Access::Terminal, [&desk](RequestContext &context) {
        return HttpResponse::data(desk.terminals.me(*context.terminal));
    });
    router.add("GET", "/api/v1/ping", Access::Public, [&desk](RequestContext &) {
        nlohmann::ordered_json data;
        data["status"] = "ok";
        data["time"] = Time::iso(Time::now()).toStdString();
        // Optional settings are left out of the answer when unset, not sent as null.
        if (const auto minimum = desk.settings.optionalText("min_version"))
            data["min_supported_client"] = minimum->toStdString();
        if (const auto email = desk.settings.optionalText("support_email"))
            data["support_email"] = email->toStdString();
        return HttpResponse::data(data);
    });
    router.add("POST", "/api/v1/me/app-update", Access::Terminal, [&desk](RequestContext &context) {
        return HttpResponse::data(desk.terminals.requestAppUpdate(*context.terminal), 202);
    });
    router.add("POST", "/api/v1/broadcasting/auth", Access::Terminal,
               [&desk](RequestContext &context) {
                   // Checked before the body is read, so while the hub refuses, even a malformed
                   // request gets 403 and not a validation error.
                   if (desk.hub.refusesAuthorisation())
                       throw ApiError(403, QStringLiteral("forbidden"),
                                      QStringLiteral("Канал недоступен"));
                   const auto [socketId, channel] = channelRequest(context.request);
                   // Answered bare, not in the envelope: Pusher clients read `auth` at the top.
                   return HttpResponse::json(
                       200, desk.terminals.authorizeChannel(*context.terminal, socketId, channel));
               });
}
