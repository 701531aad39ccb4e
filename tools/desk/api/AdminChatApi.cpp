/*
 * Turns support's HTTP requests into calls on the chat service and wraps the results as JSON
 * answers. Routes under a terminal look that terminal up first and only then parse a body, so a
 * failed lookup is reported before a malformed body. Uploads travel inside the JSON as base64; one
 * helper decodes and checks them for both the single and the bulk post. Message, attachment and
 * ticket routes name their target by its own id and do without the terminal lookup. The handlers
 * hold references into the desk, so it has to outlive them.
 */
#include "api/AdminChatApi.h"

#include "DeskServices.h"
#include "api/Router.h"
#include "core/ApiError.h"
#include "core/JsonInput.h"
#include "service/ChatService.h"
#include "service/SettingsService.h"
#include "service/TerminalService.h"

#include <QMimeDatabase>

namespace {

using Json = nlohmann::ordered_json;

// Reads the optional "files" list into decoded uploads. A missing or null list gives an empty
// vector; any other value that is not a list of objects is refused. The first bad entry throws, so
// the caller gets all the files or none. `limit` is in decoded bytes and applies to each file
// separately, not to their sum.
std::vector<ChatService::File> filesOf(const Json &body, qint64 limit)
{
    std::vector<ChatService::File> files;
    const auto it = body.find("files");
    if (it == body.end() || it->is_null())
        return files;
    if (!it->is_array())
        throw ApiError::invalid("files", "files: список {name, mime, content_base64}");
    for (const Json &entry : *it) {
        if (!entry.is_object())
            throw ApiError::invalid("files", "files: список {name, mime, content_base64}");
        ChatService::File file;
        file.name = JsonInput::requireString(entry, "name", 255);
        // Without a mime the type comes from the extension of the name. MatchExtension keeps Qt
        // from opening a file of that name on this machine; an unknown extension gives Qt's
        // default, application/octet-stream.
        file.mime = JsonInput::optionalString(entry, "mime", 255)
                        .value_or(QMimeDatabase()
                                      .mimeTypeForFile(file.name, QMimeDatabase::MatchExtension)
                                      .name());
        // toLatin1 replaces a character outside Latin-1 with "?", which is not in the base64
        // alphabet, so such text fails the strict decoding below.
        const QByteArray encoded =
            JsonInput::requireString(entry, "content_base64", 100000000).toLatin1();
        // Without the abort flag Qt skips illegal characters and returns altered content with no
        // error.
        auto decoded =
            QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            throw ApiError::invalid("content_base64", "content_base64 — не base64");
        // The check has to follow decoding because base64 is about a third longer than its data:
        // the four characters "AAAA" count as 3 bytes. A file of exactly `limit` bytes passes.
        if (decoded.decoded.size() > limit)
            throw ApiError(413, "upload_too_large", "Файл слишком большой");
        file.content = *decoded;
        files.push_back(std::move(file));
    }
    return files;
}

} // namespace

void AdminChatApi::addRoutes(Router &router, DeskServices &desk)
{
    ChatService &chat = desk.chat;
    TerminalService &terminals = desk.terminals;
    // Looks the terminal up only for the error the lookup may raise, drops the result and hands
    // back the id. Each handler below keeps its own copy of this lambda, which is why it captures
    // the service and no local value.
    const auto existing = [&terminals](const RequestContext &context) {
        const QString id = context.request.param("id");
        terminals.terminal(id);
        return id;
    };

    router.add("GET", "/admin/terminals/{id}/messages", Access::Admin,
               [&chat, existing](RequestContext &context) {
                   return HttpResponse::data(chat.conversationView(existing(context)));
               });
    router.add("GET", "/admin/terminals/{id}/tickets", Access::Admin,
               [&chat, existing](RequestContext &context) {
                   return HttpResponse::data(chat.tickets(existing(context)));
               });
    router.add("POST", "/admin/terminals/{id}/messages", Access::Admin,
               [&chat, &desk, existing](RequestContext &context) {
                   const QString id = existing(context);
                   const Json body = JsonInput::object(context.request.body);
                   return HttpResponse::data(
                       chat.postFromSupport(id, JsonInput::optionalString(body, "body"),
                                            filesOf(body, desk.settings.maxUploadBytes()),
                                            JsonInput::optionalString(body, "author_name", 200)),
                       201);
               });
    // Many support messages in one call (long conversations for benchmarks and the demo). Every
    // entry is checked before the first is stored, so a bad entry stores none.
    router.add("POST", "/admin/terminals/{id}/messages/bulk", Access::Admin,
               [&chat, &desk, existing](RequestContext &context) {
                   const QString id = existing(context);
                   const Json body = JsonInput::object(context.request.body);
                   const auto list = body.find("messages");
                   if (list == body.end() || !list->is_array())
                       throw ApiError::invalid("messages",
                                               "messages: список {body, files, author_name}");
                   struct Entry
                   {
                       std::optional<QString> text;
                       std::vector<ChatService::File> files;
                       std::optional<QString> authorName;
                   };
                   // Holds the decoded files of the whole list in memory until the second loop
                   // posts them, so memory use grows with the size of the call.
                   std::vector<Entry> entries;
                   for (const Json &item : *list) {
                       if (!item.is_object())
                           throw ApiError::invalid("messages",
                                                   "messages: список {body, files, author_name}");
                       Entry entry{JsonInput::optionalString(item, "body"),
                                   filesOf(item, desk.settings.maxUploadBytes()),
                                   JsonInput::optionalString(item, "author_name", 200)};
                       // Blank text counts as no text: "  " without files is refused with 422,
                       // while "  " with one file goes through.
                       if ((!entry.text || entry.text->trimmed().isEmpty()) && entry.files.empty())
                           throw ApiError(422, "empty_message",
                                          "Пустое сообщение: нет ни текста, ни файлов");
                       entries.push_back(std::move(entry));
                   }
                   Json ids = Json::array();
                   // Posts one by one in list order, so the n-th id in the answer belongs to the
                   // n-th entry of the request.
                   for (const Entry &entry : entries)
                       ids.push_back(chat.postFromSupport(id, entry.text, entry.files,
                                                          entry.authorName)["message"]["id"]);
                   Json answer;
                   // The count is read before `ids` is moved away on the next line; swapping the
                   // two would lose it. An empty list answers created 0, no ids and status 201.
                   answer["created"] = ids.size();
                   answer["ids"] = std::move(ids);
                   return HttpResponse::data(answer, 201);
               });
    router.add("POST", "/admin/terminals/{id}/typing", Access::Admin,
               [&chat, &desk, existing](RequestContext &context) {
                   const QString id = existing(context);
                   const Json body = JsonInput::object(context.request.body, true);
                   // Both fields are optional. The fallback name is read from the settings on each
                   // request, so a changed agent_name shows at once.
                   return HttpResponse::data(
                       chat.typing(id, JsonInput::optionalString(body, "ticket_id", 100),
                                   JsonInput::optionalString(body, "name", 200)
                                       .value_or(desk.settings.text("agent_name"))));
               });
    router.add("POST", "/admin/terminals/{id}/read", Access::Admin,
               [&chat, existing](RequestContext &context) {
                   const QString id = existing(context);
                   const Json body = JsonInput::object(context.request.body);
                   return HttpResponse::data(
                       chat.readBySupport(id, JsonInput::requireInteger(body, "up_to_seq")));
               });
    // Only the text can be edited here: "body" is required and a "files" field is not read.
    router.add("PATCH", "/admin/messages/{id}", Access::Admin, [&chat](RequestContext &context) {
        const Json body = JsonInput::object(context.request.body);
        return HttpResponse::data(
            chat.edit(context.request.param("id"), JsonInput::requireString(body, "body")));
    });
    router.add("DELETE", "/admin/messages/{id}", Access::Admin, [&chat](RequestContext &context) {
        return HttpResponse::data(chat.remove(context.request.param("id")));
    });
    router.add(
        "POST", "/admin/attachments/{id}/ready", Access::Admin, [&chat](RequestContext &context) {
            // The body goes to the service as it came; this route checks only that it is usable as
            // an object, not its fields.
            const Json body = JsonInput::object(context.request.body, true);
            return HttpResponse::data(chat.attachmentReady(context.request.param("id"), body));
        });
    router.add("POST", "/admin/attachments/{id}/failed", Access::Admin,
               [&chat](RequestContext &context) {
                   return HttpResponse::data(chat.attachmentFailed(context.request.param("id")));
               });
    router.add(
        "POST", "/admin/tickets/{id}/close", Access::Admin, [&chat](RequestContext &context) {
            const Json body = JsonInput::object(context.request.body, true);
            return HttpResponse::data(chat.closeTicket(
                context.request.param("id"), JsonInput::optionalString(body, "resolution", 2000)));
        });
}
