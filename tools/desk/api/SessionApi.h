#pragma once

class Router;
struct DeskServices;

/// GET /me, GET /ping, POST /me/app-update and POST /broadcasting/auth.
namespace SessionApi {
void addRoutes(Router &router, DeskServices &desk);
}
