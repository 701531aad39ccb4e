/*
 * Lets a register without a key ask for pairing and then poll for the result, proving itself by
 * the secret in a header.
 */
#include "api/PairingApi.h"

#include "DeskServices.h"
#include "api/Router.h"
#include "core/JsonInput.h"
#include "service/TerminalService.h"

void PairingApi::addRoutes(Router &router, DeskServices &desk)
{
    router.add("POST", "/api/v1/pairing", Access::Public, [&desk](RequestContext &context) {
        bool created = false;
        // Must run before the return, which reads `created` to choose between 201 and 200.
        const auto data =
            desk.terminals.registerPairing(JsonInput::object(context.request.body), created);
        return HttpResponse::data(data, created ? 201 : 200);
    });
    router.add(
        "GET", "/api/v1/pairing/{install_id}", Access::Public, [&desk](RequestContext &context) {
            return HttpResponse::data(desk.terminals.pollPairing(
                context.request.param("install_id"), context.request.header("x-pairing-secret")));
        });
}
