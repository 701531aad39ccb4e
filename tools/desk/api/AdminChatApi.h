#pragma once

class Router;
struct DeskServices;

/// Admin: support's side of the chat: answer, type, read, edit, delete, process attachments,
/// close tickets, and look at a terminal's conversation.
namespace AdminChatApi {
void addRoutes(Router &router, DeskServices &desk);
}
