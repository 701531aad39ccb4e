#pragma once

class Router;
struct DeskServices;

/// POST /uploads, GET /attachments/{id}/url and the storage behind their signed links.
namespace UploadsApi {
void addRoutes(Router &router, DeskServices &desk);
}
