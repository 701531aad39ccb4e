#pragma once

class Router;
struct DeskServices;

/// Admin: settings, quick messages, fault injection and the log of client requests.
namespace AdminSystemApi {
void addRoutes(Router &router, DeskServices &desk);
}
