#pragma once

class Router;
struct DeskServices;

/// Admin: the realtime connections: list, drop, send `pusher:error`, ping.
namespace AdminRealtimeApi {
void addRoutes(Router &router, DeskServices &desk);
}
