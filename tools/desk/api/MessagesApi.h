#pragma once

class Router;
struct DeskServices;

/// Messages, the change feed, read receipts, tickets and quick messages of the signed-in
/// terminal.
namespace MessagesApi {
void addRoutes(Router &router, DeskServices &desk);
}
