#include "api/AdminRealtimeApi.h"

#include "DeskServices.h"
#include "api/Router.h"
#include "core/ApiError.h"
#include "core/JsonInput.h"
#include "realtime/RealtimeHub.h"

namespace {

using Json = nlohmann::ordered_json;

Json counted(int sockets)
{
    Json data;
    data["sockets"] = sockets;
    return data;
}

} // namespace

void AdminRealtimeApi::addRoutes(Router &router, DeskServices &desk)
{
    RealtimeHub &hub = desk.hub;
    router.add("GET", "/admin/realtime/sockets", Access::Admin,
               [&hub](RequestContext &) { return HttpResponse::data(hub.sockets()); });
    router.add("POST", "/admin/realtime/drop", Access::Admin, [&hub](RequestContext &context) {
        const Json body = JsonInput::object(context.request.body, true);
        return HttpResponse::data(
            counted(hub.drop(JsonInput::optionalString(body, "socket_id").value_or(QString()))));
    });
    router.add("POST", "/admin/realtime/error", Access::Admin, [&hub](RequestContext &context) {
        const Json body = JsonInput::object(context.request.body);
        const qint64 code = JsonInput::requireInteger(body, "code");
        const QString message = JsonInput::optionalString(body, "message", 500)
                                    .value_or(QStringLiteral("Error from the desk"));
        const bool close = JsonInput::optionalBool(body, "close").value_or(false);
        if (close && (code < 4000 || code > 4999))
            throw ApiError::invalid("code", "Закрыть соединение можно кодом от 4000 до 4999");
        return HttpResponse::data(
            counted(hub.sendError(JsonInput::optionalString(body, "socket_id").value_or(QString()),
                                  int(code), message, close)));
    });
    router.add("POST", "/admin/realtime/ping", Access::Admin, [&hub](RequestContext &context) {
        const Json body = JsonInput::object(context.request.body, true);
        return HttpResponse::data(
            counted(hub.ping(JsonInput::optionalString(body, "socket_id").value_or(QString()))));
    });
}
