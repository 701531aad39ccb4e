/*
 * Exposes the desk's settings, armed faults and request log to the admin. The handlers do little
 * themselves: they parse the body or query, pass it to the object that owns the state, and wrap
 * its answer. All of them work on the same desk by reference, so a change made here is seen by the
 * next request that uses that state.
 */
#include "api/AdminSystemApi.h"

#include "DeskServices.h"
#include "api/FaultInjector.h"
#include "api/RequestLog.h"
#include "api/Router.h"
#include "core/JsonInput.h"
#include "service/SettingsService.h"

void AdminSystemApi::addRoutes(Router &router, DeskServices &desk)
{
    router.add("GET", "/admin/settings", Access::Admin,
               [&desk](RequestContext &) { return HttpResponse::data(desk.settings.adminView()); });
    router.add("PATCH", "/admin/settings", Access::Admin, [&desk](RequestContext &context) {
        return HttpResponse::data(desk.settings.patch(JsonInput::object(context.request.body)));
    });
    router.add("GET", "/admin/quick-messages", Access::Admin, [&desk](RequestContext &) {
        return HttpResponse::data(desk.settings.quickMessages());
    });
    router.add("PUT", "/admin/quick-messages", Access::Admin, [&desk](RequestContext &context) {
        return HttpResponse::data(
            desk.settings.setQuickMessages(JsonInput::object(context.request.body)));
    });
    router.add("GET", "/admin/faults", Access::Admin,
               [&desk](RequestContext &) { return HttpResponse::data(desk.faults.list()); });
    // A fault with a bad field throws before it is stored, so an error answer means nothing was
    // armed. The answer shows the fault as stored, with defaults filled in and its path completed.
    router.add("POST", "/admin/faults", Access::Admin, [&desk](RequestContext &context) {
        return HttpResponse::data(desk.faults.add(JsonInput::object(context.request.body)), 201);
    });
    // The empty array is what listing the faults would now give.
    router.add("DELETE", "/admin/faults", Access::Admin, [&desk](RequestContext &) {
        desk.faults.clear();
        return HttpResponse::data(nlohmann::ordered_json::array());
    });
    // Decoding turns %2F back into "/", to match the logged paths. Without "path" the prefix is
    // empty and the whole log is answered.
    router.add("GET", "/admin/requests", Access::Admin, [&desk](RequestContext &context) {
        return HttpResponse::data(
            desk.log.list(context.request.query.queryItemValue("path", QUrl::FullyDecoded)));
    });
    router.add("DELETE", "/admin/requests", Access::Admin, [&desk](RequestContext &) {
        desk.log.clear();
        return HttpResponse::data(nlohmann::ordered_json::array());
    });
}
