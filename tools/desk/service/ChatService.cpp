/*
 * Keeps the conversations between terminals and support as JSON documents in the store and
 * announces changes on the event bus. Messages from either side, and the notice of a closed
 * ticket, go through addMessage(), which numbers, stores, links and announces them. A message has
 * two numbers: server_seq is fixed when it is added and orders the conversation, while change_seq
 * is renewed on later changes so that a client can fetch what it missed. Code that alters a stored
 * message must therefore call changed() afterwards. Reading goes through keyed(), which caches
 * sorted lists per terminal.
 */
#include "service/ChatService.h"

#include "core/ApiError.h"
#include "core/JsonInput.h"
#include "core/Time.h"
#include "service/EventBus.h"
#include "service/SettingsService.h"
#include "service/UploadService.h"
#include "service/Wire.h"
#include "store/DeskStore.h"

#include <algorithm>

using Json = nlohmann::ordered_json;

namespace {

const QString messageKind = QStringLiteral("message");
const QString ticketKind = QStringLiteral("ticket");
const QString attachmentKind = QStringLiteral("attachment");
const QString uploadKind = QStringLiteral("upload");

// A missing field, null or another type gives an empty string, so optional links such as
// message_id can be read without checks.
QString str(const Json &doc, const char *name)
{
    const auto it = doc.find(name);
    return it != doc.end() && it->is_string() ? QString::fromStdString(it->get<std::string>())
                                              : QString();
}

// A document without the number counts as 0 and so sorts first.
qint64 seqOf(const Json *doc, const char *name)
{
    return doc->value(name, qint64(0));
}

// Takes the first line only. A line of 95 characters becomes 79 plus an ellipsis, 80 in all; a
// message without text, or with a blank first line, gets the fixed subject.
QString subjectOf(const std::optional<QString> &body)
{
    const QString line = body ? body->section(QLatin1Char('\n'), 0, 0).trimmed() : QString();
    if (line.isEmpty())
        return QStringLiteral("Файлы");
    return line.size() > 80 ? line.left(79) + QChar(0x2026) : line;
}

} // namespace

ChatService::ChatService(DeskStore &store, EventBus &events, SettingsService &settings,
                         UploadService &uploads)
    : _store(store)
    , _events(events)
    , _settings(settings)
    , _uploads(uploads)
{}

QString ChatService::terminalOf(const Json &document) const
{
    return str(document, "terminal_id");
}

// Gives the terminal's messages as pairs of number and document, ascending by the field `key`. The
// reference leads into the cache, and a later call may clear and refill that same list, so don't
// hold it across changes to messages.
const ChatService::Keyed &ChatService::keyed(const QString &terminalId, const char *key)
{
    // A client pages through a long conversation with many requests between two changes: the
    // list is made once per change of the messages, and each document's terminal and number are
    // read once, not inside the sort's comparisons.
    const auto cacheKey = std::pair(terminalId, std::string(key));
    // The list stays valid while the store reports the same revision for messages; any other value
    // leads to a rebuild.
    const qint64 now = _store.revision(messageKind);
    const auto cached = _keyed.find(cacheKey);
    if (cached != _keyed.end() && cached->second.first == now)
        return cached->second.second;
    // Both names refer to the cache entry itself, so filling them updates the cache.
    auto &[revision, list] = _keyed[cacheKey];
    revision = now;
    list.clear();
    const std::string terminal = terminalId.toStdString();
    for (Json *doc : _store.all(messageKind)) {
        const auto owner = doc->find("terminal_id");
        if (owner != doc->end() && owner->is_string() &&
            owner->get_ref<const std::string &>() == terminal)
            list.emplace_back(seqOf(doc, key), doc);
    }
    std::sort(list.begin(), list.end(),
              [](const auto &a, const auto &b) { return a.first < b.first; });
    return list;
}

// Returns its own vector of pointers, so callers can change messages while walking it without
// disturbing the cached list. The documents still belong to the store.
std::vector<Json *> ChatService::conversation(const QString &terminalId)
{
    std::vector<Json *> list;
    for (const auto &[seq, doc] : keyed(terminalId, "server_seq"))
        list.push_back(doc);
    return list;
}

namespace {

/// The part of an ascending list with numbers in (after, before), cut to `limit` at the end
/// nearer the cursor given (the newest when none is).
ChatService::Page pageOf(DeskStore &store, const std::vector<std::pair<qint64, Json *>> &list,
                         std::optional<qint64> after, std::optional<qint64> before, int limit,
                         Json (*wire)(DeskStore &, const Json &))
{
    // Both cursors are exclusive: upper_bound() skips an item equal to `after`, and lower_bound()
    // stops ahead of one equal to `before`.
    auto first = list.begin();
    auto last = list.end();
    if (after)
        first =
            std::upper_bound(list.begin(), list.end(), *after,
                             [](qint64 number, const auto &item) { return number < item.first; });
    if (before)
        last = std::lower_bound(first, list.end(), *before, [](const auto &item, qint64 number) {
            return item.first < number;
        });
    ChatService::Page page;
    // With numbers 1 to 10 and a limit of 3, `after` 4 gives 5, 6, 7; `before` 8 also gives 5, 6,
    // 7; no cursor gives 8, 9, 10. Each has more to fetch. A range of exactly `limit` items
    // reports none.
    page.hasMore = last - first > limit;
    if (page.hasMore) {
        if (after)
            last = first + limit;
        else
            first = last - limit;
    }
    page.data = Json::array();
    for (auto it = first; it != last; ++it)
        page.data.push_back(wire(store, *it->second));
    return page;
}

} // namespace

ChatService::Page ChatService::messages(const QString &terminalId, std::optional<qint64> after,
                                        std::optional<qint64> before, int limit)
{
    // With `after` the page starts at the cursor; otherwise it ends at `before` (or the newest).
    return pageOf(_store, keyed(terminalId, "server_seq"), after, after ? std::nullopt : before,
                  limit, &Wire::message);
}

// A changed message moves to the end of this order. If one with change_seq 5 is edited and gets 9,
// a client whose cursor is 7 receives it again, once and in its latest state.
ChatService::Page ChatService::changes(const QString &terminalId, qint64 after, int limit)
{
    return pageOf(_store, keyed(terminalId, "change_seq"), after, std::nullopt, limit,
                  &Wire::change);
}

Json ChatService::tickets(const QString &terminalId)
{
    std::vector<Json *> list;
    for (Json *doc : _store.all(ticketKind)) {
        if (terminalOf(*doc) == terminalId)
            list.push_back(doc);
    }
    std::sort(list.begin(), list.end(),
              [](const Json *a, const Json *b) { return seqOf(a, "number") < seqOf(b, "number"); });
    Json data = Json::array();
    for (const Json *doc : list)
        data.push_back(Wire::ticket(*doc));
    return data;
}

Json ChatService::ticketMessages(const QString &terminalId, const QString &ticketId)
{
    // A ticket of another terminal is answered exactly like one that does not exist.
    const Json *ticket = _store.find(ticketKind, ticketId);
    if (!ticket || terminalOf(*ticket) != terminalId)
        throw ApiError::notFound(QStringLiteral("обращение"));
    Json data = Json::array();
    for (const Json *doc : conversation(terminalId)) {
        if (str(*doc, "ticket_id") == ticketId)
            data.push_back(Wire::message(_store, *doc));
    }
    return data;
}

// Any status but "closed" counts as open, and null means that there is none.
Json *ChatService::openTicket(const QString &terminalId)
{
    for (Json *doc : _store.all(ticketKind)) {
        if (terminalOf(*doc) == terminalId && str(*doc, "status") != "closed")
            return doc;
    }
    return nullptr;
}

// Reusing the open ticket is what keeps a terminal from getting a second one. After closeTicket()
// the next message starts a new ticket, whose subject comes from that message; for a reused ticket
// the subject is ignored.
Json &ChatService::ensureOpenTicket(const QString &terminalId, const QString &subject)
{
    if (Json *open = openTicket(terminalId))
        return *open;
    // The id contains the number: a counter value of 7 gives 1007 and "tkt_1007".
    const qint64 number = 1000 + _store.next("ticket");
    const QString id = QStringLiteral("tkt_%1").arg(number);
    Json ticket;
    ticket["id"] = id.toStdString();
    ticket["terminal_id"] = terminalId.toStdString();
    ticket["number"] = number;
    ticket["status"] = "open";
    ticket["subject"] = subject.toStdString();
    ticket["resolution"] = nullptr;
    ticket["opened_at"] = Time::now();
    ticket["last_message_at"] = Time::now();
    Json &stored = _store.put(ticketKind, id, ticket);
    Json payload;
    payload["ticket"] = Wire::ticket(stored);
    _events.toTerminal(terminalId, "TicketCreated", payload);
    return stored;
}

// Call it after altering the message: it saves the document together with a new change_seq, which
// brings the change to clients that read changes().
void ChatService::changed(Json &message)
{
    message["change_seq"] = _store.next("change");
    _store.save(messageKind, str(message, "id"));
}

// The caller supplies author, text and attachment_ids; identity, numbers, flags and times are set
// here and overwrite whatever was passed. The attachments must be in the store already, because
// attachment() throws for an unknown id.
Json &ChatService::addMessage(const QString &terminalId, Json message, Json &ticket)
{
    const QString id = QStringLiteral("msg_%1").arg(_store.next("message"));
    message["id"] = id.toStdString();
    message["terminal_id"] = terminalId.toStdString();
    message["ticket_id"] = ticket["id"];
    message["ticket_number"] = ticket["number"];
    // This counter runs per terminal, whereas the change counter is shared by all of them, so a
    // terminal may see gaps in change_seq.
    message["server_seq"] = _store.next(QStringLiteral("seq:") + terminalId);
    message["change_seq"] = _store.next("change");
    message["read"] = false;
    message["created_at"] = Time::now();
    message["edited_at"] = nullptr;
    message["deleted"] = false;
    if (!message.contains("attachment_ids"))
        message["attachment_ids"] = Json::array();
    Json &stored = _store.put(messageKind, id, message);
    // The link back to the message can be written only now that the message has an id;
    // attachmentReady() and attachmentFailed() use it to find the owner.
    for (const Json &attachmentId : stored["attachment_ids"]) {
        Json &file = attachment(QString::fromStdString(attachmentId.get<std::string>()));
        file["message_id"] = id.toStdString();
        _store.save(attachmentKind, str(file, "id"));
    }
    // Updated before the event is built, so its ticket already shows the new time.
    ticket["last_message_at"] = Time::now();
    _store.save(ticketKind, str(ticket, "id"));
    Json payload;
    payload["message"] = Wire::message(_store, stored);
    payload["ticket"] = Wire::ticket(ticket);
    _events.toTerminal(terminalId, "MessageCreated", payload);
    return stored;
}

// Safe to repeat: the terminal's client_message_id identifies the message, and a second request
// with the same id gets the first one's message back with `created` false. Everything is validated
// before the ticket is opened, so a refused request leaves no empty ticket behind.
Json ChatService::postFromTerminal(const Json &terminal, const Json &body, bool &created)
{
    using namespace JsonInput;
    const QString terminalId = str(terminal, "id");
    const QString clientId = requireString(body, "client_message_id", 100);
    // An empty id would match support and system messages in the search below, as str() reads
    // their null id as empty.
    if (clientId.trimmed().isEmpty())
        throw ApiError::invalid("client_message_id", "Не заполнено поле client_message_id");
    std::optional<QString> text = optionalString(body, "body", 10000);
    // Text of nothing but white space counts as absent; other text is stored untrimmed.
    if (text && text->trimmed().isEmpty())
        text.reset();
    const QStringList uploadIds = optionalStringList(body, "upload_ids").value_or(QStringList());
    const std::optional<QString> quickCode = optionalString(body, "quick_code", 100);

    // Comes before the checks on content and uploads, because a repeated request names uploads
    // that the first one has already used.
    for (Json *doc : conversation(terminalId)) {
        if (str(*doc, "client_message_id") == clientId) {
            created = false;
            Json answer;
            answer["message"] = Wire::message(_store, *doc);
            // The ticket the message belongs to, which may have been closed since, not the one
            // open now.
            answer["ticket"] = Wire::ticket(*_store.find(ticketKind, str(*doc, "ticket_id")));
            return answer;
        }
    }
    if (!text && uploadIds.isEmpty())
        throw ApiError(422, "empty_message", "Пустое сообщение: нет ни текста, ни файлов");
    if (uploadIds.size() > 20)
        throw ApiError::invalid("upload_ids", "Не больше 20 файлов в сообщении");
    // The set drops duplicates: two equal ids make a set of 1 against a list of 2.
    if (QSet<QString>(uploadIds.begin(), uploadIds.end()).size() != uploadIds.size())
        throw ApiError::invalid("upload_ids", "Файл указан дважды");
    // All uploads are looked up before anything is written, so an exception for one of them leaves
    // no ticket or message.
    std::vector<Json *> uploads;
    for (const QString &uploadId : uploadIds)
        uploads.push_back(&_uploads.uploadForMessage(terminalId, uploadId));

    created = true;
    Json &ticket = ensureOpenTicket(terminalId, subjectOf(text));
    Json message;
    message["client_message_id"] = clientId.toStdString();
    message["author_kind"] = "terminal";
    message["author_name"] = terminal["name"];
    message["body"] = text ? Json(text->toStdString()) : Json(nullptr);
    message["system_type"] = nullptr;
    message["quick_code"] = quickCode ? Json(quickCode->toStdString()) : Json(nullptr);
    Json ids = Json::array();
    for (Json *upload : uploads) {
        Json attachment = _uploads.attachmentFromUpload(*upload);
        // Stored ahead of addMessage(), which looks the attachments up by id.
        _store.put(attachmentKind, str(attachment, "id"), attachment);
        ids.push_back(attachment["id"]);
    }
    message["attachment_ids"] = ids;
    Json &stored = addMessage(terminalId, message, ticket);
    // The uploads can be tied to the message only after addMessage() has given it an id.
    for (Json *upload : uploads) {
        (*upload)["message_id"] = stored["id"];
        _store.save(uploadKind, str(*upload, "id"));
    }
    // Emitted last, when message, attachments and uploads are all saved, so a listener can look
    // everything up by the id.
    emit _events.terminalMessagePosted(terminalId, str(stored, "id"));
    Json answer;
    answer["message"] = Wire::message(_store, stored);
    answer["ticket"] = Wire::ticket(ticket);
    return answer;
}

// Marks as read what others wrote, system notices included, up to and including `upToSeq`. Each
// message marked gets its own change_seq.
Json ChatService::readByTerminal(const QString &terminalId, qint64 upToSeq)
{
    int updated = 0;
    for (Json *doc : conversation(terminalId)) {
        // The list ascends by server_seq, so nothing after this point can qualify.
        if (seqOf(doc, "server_seq") > upToSeq)
            break;
        if (str(*doc, "author_kind") != "terminal" && !doc->value("read", false)) {
            (*doc)["read"] = true;
            changed(*doc);
            ++updated;
        }
    }
    Json payload;
    payload["by"] = "terminal";
    payload["up_to_seq"] = upToSeq;
    // Repeating the call marks nothing new and so sends no event. The count is added afterwards
    // and appears only in the answer.
    if (updated > 0)
        _events.toTerminal(terminalId, "MessageRead", payload);
    payload["updated"] = updated;
    return payload;
}

// The counterpart of postFromTerminal() without a client id, so each call adds a message. Files
// come with their content and are stored and processed here, with no upload step before.
Json ChatService::postFromSupport(const QString &terminalId, const std::optional<QString> &body,
                                  const std::vector<File> &files,
                                  const std::optional<QString> &authorName)
{
    if ((!body || body->trimmed().isEmpty()) && files.empty())
        throw ApiError(422, "empty_message", "Пустое сообщение: нет ни текста, ни файлов");
    Json &ticket = ensureOpenTicket(terminalId, subjectOf(body));
    Json message;
    message["client_message_id"] = nullptr;
    message["author_kind"] = "support";
    // Without a name in the request, the agent name from the settings is shown.
    message["author_name"] = authorName.value_or(_settings.text("agent_name")).toStdString();
    message["body"] =
        body && !body->trimmed().isEmpty() ? Json(body->toStdString()) : Json(nullptr);
    message["system_type"] = nullptr;
    Json ids = Json::array();
    for (const File &file : files) {
        Json attachment = _uploads.storeFile(terminalId, file.name, file.mime, file.content);
        attachment["status"] = "ready";
        // Processed before put(), so the stored document includes whatever processing adds to it.
        _uploads.process(attachment);
        _store.put(attachmentKind, str(attachment, "id"), attachment);
        ids.push_back(attachment["id"]);
    }
    message["attachment_ids"] = ids;
    Json &stored = addMessage(terminalId, message, ticket);
    Json answer;
    answer["message"] = Wire::message(_store, stored);
    answer["ticket"] = Wire::ticket(ticket);
    return answer;
}

// Marks only the terminal's own messages. Unlike readByTerminal(), it sends the event even when
// the count is 0.
Json ChatService::readBySupport(const QString &terminalId, qint64 upToSeq)
{
    int updated = 0;
    for (Json *doc : conversation(terminalId)) {
        if (seqOf(doc, "server_seq") > upToSeq)
            break;
        if (str(*doc, "author_kind") == "terminal" && !doc->value("read", false)) {
            (*doc)["read"] = true;
            changed(*doc);
            ++updated;
        }
    }
    Json payload;
    payload["by"] = "support";
    payload["up_to_seq"] = upToSeq;
    _events.toTerminal(terminalId, "MessageRead", payload);
    payload["updated"] = updated;
    return payload;
}

// Stores nothing; it only sends the event and tells the caller which channel carried it.
Json ChatService::typing(const QString &terminalId, const std::optional<QString> &ticketId,
                         const QString &name)
{
    // A ticket named by id has to belong to the terminal but may be closed. Without an id the open
    // ticket is used, and its absence is a conflict (409), not a missing object.
    const Json *ticket = ticketId ? _store.find(ticketKind, *ticketId) : openTicket(terminalId);
    if (ticketId && (!ticket || terminalOf(*ticket) != terminalId))
        throw ApiError::notFound(QStringLiteral("обращение"));
    if (!ticket)
        throw ApiError(409, "no_open_ticket", "У кассы нет открытого обращения");
    _events.typing(str(*ticket, "id"), name);
    Json answer;
    answer["channel"] = EventBus::ticketChannel(str(*ticket, "id")).toStdString();
    answer["name"] = name.toStdString();
    return answer;
}

Json &ChatService::message(const QString &id)
{
    Json *doc = _store.find(messageKind, id);
    if (!doc)
        throw ApiError::notFound(QStringLiteral("сообщение"));
    return *doc;
}

Json &ChatService::attachment(const QString &id)
{
    Json *doc = _store.find(attachmentKind, id);
    if (!doc)
        throw ApiError::notFound(QStringLiteral("вложение"));
    return *doc;
}

// Attachments and server_seq stay as they are, so the message keeps its place in the conversation;
// only change_seq moves on.
Json ChatService::edit(const QString &messageId, const QString &body)
{
    Json &doc = message(messageId);
    if (doc.value("deleted", false))
        throw ApiError(409, "message_deleted", "Сообщение удалено");
    if (body.trimmed().isEmpty())
        throw ApiError::invalid("body", "Текст не может быть пустым");
    doc["body"] = body.toStdString();
    doc["edited_at"] = Time::now();
    changed(doc);
    Json payload;
    payload["message"] = Wire::message(_store, doc);
    _events.toTerminal(terminalOf(doc), "MessageUpdated", payload);
    return payload["message"];
}

// The document is kept and only flagged, without its text, so that changes() can still tell
// clients that the message is gone.
Json ChatService::remove(const QString &messageId)
{
    Json &doc = message(messageId);
    // Removing a message twice alters nothing and leaves change_seq alone, but the event and the
    // answer are repeated.
    if (!doc.value("deleted", false)) {
        doc["deleted"] = true;
        doc["body"] = nullptr;
        for (const Json &id : doc["attachment_ids"]) {
            // An attachment that is no longer in the store is skipped, so it can't block the
            // removal.
            if (Json *file =
                    _store.find(attachmentKind, QString::fromStdString(id.get<std::string>()))) {
                (*file)["status"] = "deleted";
                _store.save(attachmentKind, str(*file, "id"));
            }
        }
        changed(doc);
    }
    Json payload;
    payload["message"] = Wire::message(_store, doc);
    _events.toTerminal(terminalOf(doc), "MessageUpdated", payload);
    return payload["message"];
}

// Finishes an attachment and tells the terminal. The owning message gets a new change_seq, so a
// client that missed the event finds the change through changes().
Json ChatService::attachmentReady(const QString &attachmentId, const Json &body)
{
    using namespace JsonInput;
    Json &file = attachment(attachmentId);
    if (str(file, "status") == "deleted")
        throw ApiError(409, "attachment_deleted", "Файла больше нет");
    file["status"] = "ready";
    _uploads.process(file);
    // Applied after process(), so values given in the request replace any that it set; a field
    // left out keeps what is there.
    for (const char *name : {"width", "height", "duration"}) {
        if (const std::optional<qint64> value = optionalInteger(body, name))
            file[name] = *value;
    }
    _store.save(attachmentKind, attachmentId);
    Json payload;
    payload["message_id"] = file["message_id"];
    payload["attachment"] = Wire::attachment(file);
    // An attachment not yet linked to a stored message is updated without an event.
    if (Json *owner = _store.find(messageKind, str(file, "message_id"))) {
        changed(*owner);
        _events.toTerminal(terminalOf(file), "AttachmentReady", payload);
    }
    return payload;
}

// Announced as an update of the whole message, not as an attachment event, and only when the owner
// exists; the attachment itself is in the answer either way.
Json ChatService::attachmentFailed(const QString &attachmentId)
{
    Json &file = attachment(attachmentId);
    file["status"] = "failed";
    _store.save(attachmentKind, attachmentId);
    Json payload;
    if (Json *owner = _store.find(messageKind, str(file, "message_id"))) {
        changed(*owner);
        payload["message"] = Wire::message(_store, *owner);
        _events.toTerminal(terminalOf(file), "MessageUpdated", payload);
    }
    payload["attachment"] = Wire::attachment(file);
    return payload;
}

// Sends two events in a fixed order: the status change first, then the system message that records
// it in the conversation. A second close is refused, so the notice is not written twice.
Json ChatService::closeTicket(const QString &ticketId, const std::optional<QString> &resolution)
{
    Json *ticket = _store.find(ticketKind, ticketId);
    if (!ticket)
        throw ApiError::notFound(QStringLiteral("обращение"));
    if (str(*ticket, "status") == "closed")
        throw ApiError(409, "ticket_closed", "Обращение уже закрыто");
    (*ticket)["status"] = "closed";
    (*ticket)["resolution"] = resolution ? Json(resolution->toStdString()) : Json(nullptr);
    _store.save(ticketKind, ticketId);
    const QString terminalId = terminalOf(*ticket);
    Json payload;
    payload["ticket"] = Wire::ticket(*ticket);
    _events.toTerminal(terminalId, "TicketStatusChanged", payload);

    // Ticket 1007 with the resolution "OK" gives "Обращение №1007 закрыто. Решение: OK"; a blank
    // resolution leaves out the second part.
    QString text = QStringLiteral("Обращение №%1 закрыто").arg((*ticket)["number"].get<qint64>());
    if (resolution && !resolution->trimmed().isEmpty())
        text += QStringLiteral(". Решение: ") + *resolution;
    Json message;
    message["client_message_id"] = nullptr;
    message["author_kind"] = "system";
    message["author_name"] = nullptr;
    message["body"] = text.toStdString();
    message["system_type"] = "ticket_closed";
    // The closed ticket is passed directly; ensureOpenTicket() would open a new one just for this
    // notice.
    addMessage(terminalId, message, *ticket);
    return Wire::ticket(*ticket);
}

// Returns the whole conversation without paging, in server_seq order, with each message in the
// form that changes() uses plus its quick code.
Json ChatService::conversationView(const QString &terminalId)
{
    Json data = Json::array();
    for (const Json *doc : conversation(terminalId)) {
        Json view = Wire::change(_store, *doc);
        // Only messages from a terminal are stored with this field, so for the others it is filled
        // in as null.
        view["quick_code"] = doc->contains("quick_code") ? (*doc)["quick_code"] : Json(nullptr);
        data.push_back(view);
    }
    return data;
}
