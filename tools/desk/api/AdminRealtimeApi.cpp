/*
 * Lets an admin disturb the realtime connections on purpose, to see how a client copes. Each
 * handler checks its input here and then makes the hub act. One-off actions (drop, error, padding,
 * ping) answer how many sockets the hub reports, while the churn modes stay set in the hub between
 * requests. The handlers share that one hub by reference, so it must outlive them.
 */
#include "api/AdminRealtimeApi.h"

#include "DeskServices.h"
#include "api/Router.h"
#include "core/ApiError.h"
#include "core/JsonInput.h"
#include "realtime/RealtimeHub.h"

namespace {

using Json = nlohmann::ordered_json;

// Gives the one-off actions the same answer shape, for example {"sockets": 2}.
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
        // A missing socket_id reaches the hub as an empty string, here and in the routes below;
        // the choice of sockets is left to the hub.
        return HttpResponse::data(
            counted(hub.drop(JsonInput::optionalString(body, "socket_id").value_or(QString()))));
    });
    router.add("POST", "/admin/realtime/error", Access::Admin, [&hub](RequestContext &context) {
        const Json body = JsonInput::object(context.request.body);
        const qint64 code = JsonInput::requireInteger(body, "code");
        const QString message = JsonInput::optionalString(body, "message", 500)
                                    .value_or(QStringLiteral("Error from the desk"));
        const bool close = JsonInput::optionalBool(body, "close").value_or(false);
        // A WebSocket application may close with its own codes only in the 4000–4999 range, so the
        // limit applies only when closing: 4200 with close passes, 1000 with close is refused, and
        // 1000 without close is sent as an error.
        if (close && (code < 4000 || code > 4999))
            throw ApiError::invalid("code", "Закрыть соединение можно кодом от 4000 до 4999");
        return HttpResponse::data(
            counted(hub.sendError(JsonInput::optionalString(body, "socket_id").value_or(QString()),
                                  int(code), message, close)));
    });
    router.add("POST", "/admin/realtime/padding", Access::Admin, [&hub](RequestContext &context) {
        const Json body = JsonInput::object(context.request.body);
        const qint64 bytes = JsonInput::requireInteger(body, "bytes");
        // Both ends are allowed: 40 and 67108864 pass, 39 and 67108865 are refused.
        if (bytes < 40 || bytes > 64 * 1024 * 1024)
            throw ApiError::invalid("bytes", "bytes от 40 до 64 МБ");
        return HttpResponse::data(counted(hub.sendPadding(
            JsonInput::optionalString(body, "socket_id").value_or(QString()), bytes)));
    });
    // Churn modes, each on until turned off: drop every new connection, refuse every channel
    // authorisation. Answers the modes in force and the connections dropped so far.
    router.add("POST", "/admin/realtime/churn", Access::Admin, [&hub](RequestContext &context) {
        const Json body = JsonInput::object(context.request.body, true);
        // The condition tests whether the field came, not its value: {"drop_connections": false}
        // turns the mode off, and leaving the field out keeps it as it is. A body with neither
        // field therefore only reads the state.
        if (const auto drop = JsonInput::optionalBool(body, "drop_connections"))
            hub.setDropEveryConnection(*drop);
        if (const auto refuse = JsonInput::optionalBool(body, "refuse_auth"))
            hub.setRefuseAuthorisation(*refuse);
        // Read back from the hub after both setters, so the answer includes a mode this request
        // did not mention.
        Json data;
        data["drop_connections"] = hub.dropsEveryConnection();
        data["refuse_auth"] = hub.refusesAuthorisation();
        data["dropped"] = hub.churnDrops();
        return HttpResponse::data(data);
    });
    router.add("POST", "/admin/realtime/ping", Access::Admin, [&hub](RequestContext &context) {
        const Json body = JsonInput::object(context.request.body, true);
        return HttpResponse::data(
            counted(hub.ping(JsonInput::optionalString(body, "socket_id").value_or(QString()))));
    });
}
