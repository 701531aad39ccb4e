/*
 * Gives the admin control over terminals from pairing to revoked key. A terminal comes into being
 * either by binding the code a register is waiting with or directly by a create call; after that
 * it is addressed by its id. The handlers parse input and choose the status, and the terminal
 * service holds the state and the rules. They capture that service by reference, so it must
 * outlive the router's handlers.
 */
#include "api/AdminTerminalsApi.h"

#include "DeskServices.h"
#include "api/Router.h"
#include "core/JsonInput.h"
#include "service/TerminalService.h"

void AdminTerminalsApi::addRoutes(Router &router, DeskServices &desk)
{
    TerminalService &terminals = desk.terminals;
    router.add("GET", "/admin/pairing-requests", Access::Admin, [&terminals](RequestContext &) {
        return HttpResponse::data(terminals.pairingRequests());
    });
    // The code in the path picks the pairing request and the body carries the details of the
    // binding. The answer is 201, as for a terminal created directly.
    router.add("POST", "/admin/pairing-requests/{code}/bind", Access::Admin,
               [&terminals](RequestContext &context) {
                   const auto body = JsonInput::object(context.request.body, true);
                   return HttpResponse::data(terminals.bind(context.request.param("code"), body),
                                             201);
               });
    router.add("GET", "/admin/terminals", Access::Admin, [&terminals](RequestContext &) {
        return HttpResponse::data(terminals.terminals());
    });
    router.add("POST", "/admin/terminals", Access::Admin, [&terminals](RequestContext &context) {
        const auto body = JsonInput::object(context.request.body, true);
        return HttpResponse::data(terminals.createTerminal(body), 201);
    });
    router.add("GET", "/admin/terminals/{id}", Access::Admin,
               [&terminals](RequestContext &context) {
                   // Two steps: find the record by id, then turn it into the admin view, so the
                   // stored record itself is not what goes out.
                   return HttpResponse::data(
                       terminals.adminView(terminals.terminal(context.request.param("id"))));
               });
    // Disabling passes a body on to the service; enabling and revoking below need nothing but the
    // id and do not read one.
    router.add("POST", "/admin/terminals/{id}/disable", Access::Admin,
               [&terminals](RequestContext &context) {
                   const auto body = JsonInput::object(context.request.body, true);
                   return HttpResponse::data(terminals.disable(context.request.param("id"), body));
               });
    router.add("POST", "/admin/terminals/{id}/enable", Access::Admin,
               [&terminals](RequestContext &context) {
                   return HttpResponse::data(terminals.enable(context.request.param("id")));
               });
    router.add("POST", "/admin/terminals/{id}/revoke", Access::Admin,
               [&terminals](RequestContext &context) {
                   return HttpResponse::data(terminals.revoke(context.request.param("id")));
               });
}
