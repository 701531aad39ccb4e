/*
 * Builds client objects by copying listed members, so a field added to a stored document stays on
 * the server until it is named here. Missing members become null, which keeps the set of keys
 * stable. change extends message, which embeds an attachment object for each id it finds in the
 * store.
 */
#include "service/Wire.h"

#include "core/Time.h"
#include "store/DeskStore.h"

namespace Wire {

namespace {

// Turns stored seconds into ISO text; null or any other non-number gives null, as for a message
// without edited_at.
Json time(const Json &seconds)
{
    return seconds.is_number() ? Json(Time::iso(seconds.get<qint64>()).toStdString())
                               : Json(nullptr);
}

Json member(const Json &document, const char *name)
{
    const auto it = document.find(name);
    return it == document.end() ? Json(nullptr) : *it;
}

} // namespace

Json attachment(const Json &document)
{
    Json object;
    for (const char *name : {"id", "name", "mime", "bytes", "kind", "width", "height", "duration",
                             "has_preview", "status"})
        object[name] = member(document, name);
    return object;
}

Json message(DeskStore &store, const Json &document)
{
    Json object;
    for (const char *name : {"id", "client_message_id", "ticket_id", "ticket_number", "author_kind",
                             "author_name", "body", "system_type", "server_seq", "read"})
        object[name] = member(document, name);
    object["created_at"] = time(member(document, "created_at"));
    object["edited_at"] = time(member(document, "edited_at"));
    // A document without the member counts as not deleted.
    const bool deleted = document.value("deleted", false);
    object["deleted"] = deleted;
    Json attachments = Json::array();
    if (!deleted) {
        // Without a list member gives null, and looping over a JSON null does nothing. An id with
        // no stored attachment is left out.
        for (const Json &id : member(document, "attachment_ids")) {
            if (const Json *found =
                    store.find("attachment", QString::fromStdString(id.get<std::string>())))
                attachments.push_back(attachment(*found));
        }
    }
    object["attachments"] = attachments;
    return object;
}

Json change(DeskStore &store, const Json &document)
{
    Json object = message(store, document);
    object["change_seq"] = member(document, "change_seq");
    return object;
}

Json ticket(const Json &document)
{
    Json object;
    for (const char *name : {"id", "number", "status", "subject", "resolution"})
        object[name] = member(document, name);
    object["opened_at"] = time(member(document, "opened_at"));
    object["last_message_at"] = time(member(document, "last_message_at"));
    return object;
}

} // namespace Wire
