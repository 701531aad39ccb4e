#pragma once

class Router;
struct DeskServices;

/// Admin: pairing requests, binding a code, terminals, switching off, revoking keys.
namespace AdminTerminalsApi {
void addRoutes(Router &router, DeskServices &desk);
}
