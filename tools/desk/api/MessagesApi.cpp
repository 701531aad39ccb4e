/*
 * Serves the signed-in terminal its messages, changes, tickets and quick messages. The terminal
 * comes from the request context, not from the path or body, so a client reads and marks only
 * under its own id. Query numbers and ranges are checked here before the chat service is called.
 */
#include "api/MessagesApi.h"

#include "DeskServices.h"
#include "api/Router.h"
#include "core/ApiError.h"
#include "core/JsonInput.h"
#include "service/ChatService.h"
#include "service/SettingsService.h"

namespace {

using Json = nlohmann::ordered_json;

// Needs `context.terminal` to be set, so use it only in routes with Access::Terminal.
QString terminalId(const RequestContext &context)
{
    return QString::fromStdString((*context.terminal)["id"].get<std::string>());
}

// An absent parameter and "?after=" both read as an empty value, so presence is passed separately
// to tell them apart.
std::optional<qint64> queryNumber(const HttpRequest &request, const char *name)
{
    const QString key = QString::fromLatin1(name);
    return JsonInput::queryInteger(request.query.queryItemValue(key), name,
                                   request.query.hasQueryItem(key));
}

HttpResponse page(const ChatService::Page &page)
{
    Json meta;
    meta["has_more"] = page.hasMore;
    return HttpResponse::data(page.data, 200, meta);
}

} // namespace

void MessagesApi::addRoutes(Router &router, DeskServices &desk)
{
    ChatService &chat = desk.chat;
    router.add("GET", "/api/v1/messages", Access::Terminal, [&chat](RequestContext &context) {
        const HttpRequest &request = context.request;
        const auto after = queryNumber(request, "after");
        const auto before = queryNumber(request, "before");
        const auto changedAfter = queryNumber(request, "changed_after");
        // At most one cursor: after=5&before=9 counts 2 and is refused. With none, the service
        // gets two empty cursors and picks the page itself.
        const int cursors =
            int(after.has_value()) + int(before.has_value()) + int(changedAfter.has_value());
        if (cursors > 1)
            throw ApiError::invalid("after", "Укажите только одно из after, before, changed_after");
        const qint64 limit = queryNumber(request, "limit").value_or(100);
        // Checked while still 64 bits wide, so the later cast to int cannot change the value.
        if (limit < 1 || limit > 200)
            throw ApiError::invalid("limit", "limit от 1 до 200");
        if (changedAfter)
            return page(chat.changes(terminalId(context), *changedAfter, int(limit)));
        return page(chat.messages(terminalId(context), after, before, int(limit)));
    });
    router.add("POST", "/api/v1/messages", Access::Terminal, [&chat](RequestContext &context) {
        bool created = false;
        // Kept as its own statement because the call sets `created`; inside the return, the status
        // could be worked out before the call.
        const Json data = chat.postFromTerminal(*context.terminal,
                                                JsonInput::object(context.request.body), created);
        return HttpResponse::data(data, created ? 201 : 200);
    });
    router.add("POST", "/api/v1/messages/read", Access::Terminal, [&chat](RequestContext &context) {
        const Json body = JsonInput::object(context.request.body);
        const qint64 upTo = JsonInput::requireInteger(body, "up_to_seq");
        // Zero is accepted; only negative numbers are refused.
        if (upTo < 0)
            throw ApiError::invalid("up_to_seq", "up_to_seq не может быть меньше нуля");
        return HttpResponse::data(chat.readByTerminal(terminalId(context), upTo));
    });
    router.add("GET", "/api/v1/tickets", Access::Terminal, [&chat](RequestContext &context) {
        return HttpResponse::data(chat.tickets(terminalId(context)));
    });
    router.add("GET", "/api/v1/tickets/{id}/messages", Access::Terminal,
               [&chat](RequestContext &context) {
                   return HttpResponse::data(
                       chat.ticketMessages(terminalId(context), context.request.param("id")));
               });
    router.add("GET", "/api/v1/quick-messages", Access::Terminal, [&desk](RequestContext &) {
        return HttpResponse::data(desk.settings.quickMessages());
    });
}
