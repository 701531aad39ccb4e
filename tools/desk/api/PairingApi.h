#pragma once

class Router;
struct DeskServices;

/// POST /pairing and GET /pairing/{install_id}: a register asks to be bound and polls.
namespace PairingApi {
void addRoutes(Router &router, DeskServices &desk);
}
