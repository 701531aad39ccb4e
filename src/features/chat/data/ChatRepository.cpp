/*
 * Keeps the local chat store in step with the server and sends the cashier's messages from a queue
 * in that store. Server answers and pushed events are checked, decoded by `ServerObjects` and
 * written to the database. In the other direction, `send` writes a queued row, stages its files
 * and calls `flushQueue`, which passes each waiting message to `_deliver`. Sequence numbers of
 * stored messages position the paging, while a separate saved cursor marks the place in the change
 * feed. `bindTo` belongs before the rest, as it wipes a store bound to another terminal.
 */
#include "ChatRepository.h"

#include "MissingFileError.h"
#include "ServerObjects.h"
#include "core/ApiClient.h"
#include "core/AppLog.h"
#include "core/StorageClient.h"
#include "core/Tasks.h"

#include <QCoroFuture>
#include <QTimer>
#include <QUrl>
#include <QUuid>
#include <cmath>
#include <functional>

namespace {

using Json = nlohmann::ordered_json;

// Marks the id of a message the server has not confirmed yet. `send` adds it and `discard` accepts
// only ids that carry it.
const QString localPrefix = QStringLiteral("local:");
// The keys are saved in the store. If this one were renamed, `bindTo` would find no terminal id
// and wipe the history.
const QString terminalIdKey = QStringLiteral("terminal_id");
const QString changeCursorKey = QStringLiteral("last_change_seq");
const QString quickMessagesKey = QStringLiteral("quick_messages");
const QString errorTag = QStringLiteral("error");
constexpr int newPageSize = 100;
constexpr int changePageSize = 100;
constexpr int olderPageSize = 50;

// Answers null for a missing member and for a value that is no object, so calls can be nested:
// `has_more` of an absent `meta` is simply null. The result points into `object`, which must
// outlive it.
const Json &member(const Json &object, const char *name)
{
    static const Json null;
    if (!object.is_object())
        return null;
    const auto it = object.find(name);
    return it == object.end() ? null : *it;
}

/// The `data` member of an answer, which must be a list.
Json listOf(const ApiResponse &response)
{
    // Returned by value, so callers can move the list into a database job that outlives the
    // response.
    const Json &data = member(response.body, "data");
    if (!data.is_array())
        throw ServerDataError(QStringLiteral("ответ"), QStringLiteral("data"),
                              QStringLiteral("должно быть списком"));
    return data;
}

/// Stores one server message: the cashier's own copies of uploaded files stay linked to the
/// server's attachment rows (the server gives such an attachment the upload's id), the staged
/// rows go, a deleted message keeps no attachments, and the server's row replaces the local one.
/// All of it in one savepoint, so a bad message leaves nothing half written.
void storeServerMessage(ChatStore &store, const Json &object)
{
    // Decoding comes before the savepoint is opened, so an object of the wrong shape fails before
    // anything is written.
    ChatRepository::storeMessage(store, ServerObjects::message(object));
}

/// A change is applied to a message the store holds, and also to one that falls inside the
/// stored history (its sequence number is not below the oldest stored one) but is missing from
/// it. The second case is a hole, not older history: a reply support wrote while the push
/// connection was down, followed by the cashier's own message, whose sequence number then moved
/// the new-message cursor past the reply. Older history stays for `loadOlder` to page in.
void applyChange(ChatStore &store, const Json &change, std::optional<qint64> oldestStored)
{
    const Json &id = member(change, "id");
    if (!id.is_string())
        throw ServerDataError(QStringLiteral("изменение"), QStringLiteral("id"),
                              QStringLiteral("должно быть строкой"));
    const Json &seq = member(change, "server_seq");
    // With 100 as the oldest stored number, an unknown message numbered 120 is stored and an
    // unknown one numbered 80 is skipped. A change without a whole `server_seq` is applied only
    // when the message is already in the store.
    const bool inHistory =
        oldestStored && seq.is_number_integer() && seq.get<qint64>() >= *oldestStored;
    if (inHistory || store.hasMessage(QString::fromStdString(id.get<std::string>())))
        storeServerMessage(store, change);
}

void storeTicket(ChatStore &store, const Json &object)
{
    store.upsert(ServerObjects::ticket(object));
}

/// Runs `save` for each object, a savepoint per object; given to `ChatDatabase::transaction`, so
/// the whole list costs one disk sync and a failing object still leaves the ones before it
/// stored. Answers the failure instead of throwing it, so the transaction commits what went well.
template <typename Save> auto eachInOneTransaction(Json objects, Save save)
{
    // The job owns the list, because it runs after the calling function has returned.
    return [objects = std::move(objects), save](ChatStore &store) -> std::exception_ptr {
        for (const Json &object : objects) {
            try {
                // The inner transaction is the savepoint. If the third of five objects fails, the
                // first two stay, the third is undone and the last two are not tried.
                store.transaction([&](ChatStore &s) { save(s, object); });
            } catch (...) {
                return std::current_exception();
            }
        }
        return nullptr;
    };
}

/// Re-raises a failure of a store job; a server object of the wrong shape is logged first.
[[noreturn]] void raise(std::exception_ptr failure)
{
    // Rethrown inside a `try` so that the handler can pick it by type; other exceptions pass
    // through unlogged.
    try {
        std::rethrow_exception(failure);
    } catch (const ServerDataError &error) {
        AppLog::warn(errorTag, error.message());
        throw;
    }
}

/// Runs `work` on the database thread and raises what it threw here, on the caller's side.
QCoro::Task<> runOrRaise(ChatDatabase &database, std::function<void(ChatStore &)> work)
{
    // Uses `run`, which is not given a transaction here: work with several writes that belong
    // together must open its own, as `_applyChange` does.
    auto job = database.run([work = std::move(work)](ChatStore &store) -> std::exception_ptr {
        try {
            work(store);
        } catch (...) {
            return std::current_exception();
        }
        return nullptr;
    });
    const std::exception_ptr failure = co_await job;
    if (failure)
        raise(failure);
}

/// One page of the change feed as applied: the cursor after it, or the failure that stopped it.
struct ChangePage
{
    qint64 cursor = 0;
    // When set, the page stopped early and its cursor was not saved.
    std::exception_ptr failure;
};

QString textOf(const std::exception &error)
{
    // An `AppException` carries its own display text, so that is preferred to the plain `what()`.
    if (const auto *app = dynamic_cast<const AppException *>(&error))
        return app->message();
    return QString::fromUtf8(error.what());
}

} // namespace

// Works on the database side, inside the caller's transaction if there is one. The order matters:
// local paths are collected first, since the rows that hold them are deleted further down.
void ChatRepository::storeMessage(ChatStore &store, const ServerMessage &message)
{
    store.transaction([&](ChatStore &s) {
        QHash<QString, std::optional<QString>> copies;
        for (const LocalAttachment &staged : s.attachmentsOf(message.id)) {
            if (staged.uploadId)
                copies.insert(*staged.uploadId, staged.localPath);
        }
        for (LocalAttachmentsCompanion attachment : message.attachments) {
            attachment.messageId = message.id;
            // The staged row is found by its upload id. If it had upload `u7` and path
            // `/tmp/a.png`, the server's attachment `u7` gets that path; one without a staged row
            // gets none.
            attachment.localPath = copies.value(attachment.id.value());
            s.upsert(attachment);
        }
        s.deleteAttachmentsOf(message.id, /*localOnly=*/true);
        // Runs after the upserts, so attachments that came with a deleted message are removed as
        // well.
        if (message.deleted)
            s.deleteAttachmentsOf(message.id);
        s.upsertFromServer(message.row);
    });
}

ChatRepository::ChatRepository(ChatDatabase &database, ApiClient &api, StorageClient &storage,
                               QObject *parent)
    : QObject(parent)
    , _database(&database)
    , _api(&api)
    , _storage(&storage)
{}

// Dereferences all three services, so callers resuming from an await run `stillHere` first. A new
// uploader is made for each use.
AttachmentUploader ChatRepository::uploader() const
{
    return AttachmentUploader(*_api, *_storage, *_database);
}

// Called after an await and before members are used again, since the repository or a service may
// have been destroyed meanwhile. It takes the guard pointer and not `this`, which may no longer be
// valid, and throws so that the awaiting caller stops too.
void ChatRepository::stillHere(const QPointer<ChatRepository> &self)
{
    if (!self || !self->_database || !self->_api || !self->_storage)
        throw std::runtime_error("chat repository closed");
}

// --- Inbound ---

QCoro::Task<> ChatRepository::bindTo(QString terminalId)
{
    auto binding = _database->transaction([terminalId](ChatStore &store) {
        // A store with no terminal id also counts as different. The wipe and the new id share one
        // transaction, so old history can never be left under the new terminal.
        if (store.getSync(terminalIdKey) != terminalId) {
            store.wipe();
            store.setSync(terminalIdKey, terminalId);
        }
        // Nothing is being delivered at sign-in, so a row still `sending` or `uploading` was cut
        // off by the end of an earlier run. Left so, no pass would ever take it up again and the
        // cashier's message would be lost; the server deduplicates by client id, so a resend is
        // safe.
        const auto idsWith = [&store](const char *sql) {
            // The ids are collected in full before any update, so no SELECT is still stepping
            // through the table while its rows change.
            QStringList ids;
            auto select = store.connection().prepare(sql);
            while (select.step())
                ids << select.text(0);
            return ids;
        };
        LocalMessagesCompanion queued;
        queued.status = MessageStatus::queued;
        for (const QString &id :
             idsWith("SELECT \"id\" FROM \"local_messages\" WHERE \"status\" = 'sending'"))
            store.update(id, queued);
        LocalAttachmentsCompanion pending;
        pending.status = AttachmentStatus::pending;
        for (const QString &id :
             idsWith("SELECT \"id\" FROM \"local_attachments\" WHERE \"status\" = 'uploading'"))
            store.update(id, pending);
    });
    co_await binding;
}

// Fetches one page of new messages, then the change feed, then the tickets. Messages go first
// because `applyChange` needs stored history to compare with: on an empty store it would skip
// changes to unknown messages while the cursor moved past them.
QCoro::Task<> ChatRepository::sync()
{
    QPointer<ChatRepository> self(this);
    const std::optional<qint64> last = co_await _database->lastServerSeq();
    stillHere(self);
    QUrlQuery query;
    // An empty store has no position, so the request carries only the limit.
    if (last)
        query.addQueryItem(QStringLiteral("after"), QString::number(*last));
    query.addQueryItem(QStringLiteral("limit"), QString::number(newPageSize));
    const ApiResponse page = co_await _api->get(QStringLiteral("/messages"), query);
    stillHere(self);
    Json received = listOf(page);
    co_await _saveAll(std::move(received));
    stillHere(self);
    co_await _syncChanges();
    stillHere(self);
    co_await _syncTickets();
}

QCoro::Task<> ChatRepository::_syncChanges()
{
    QPointer<ChatRepository> self(this);
    const std::optional<QString> stored = co_await _database->getSync(changeCursorKey);
    stillHere(self);
    bool valid = false;
    // A missing or unreadable cursor becomes 0, which asks for the feed from its beginning.
    qint64 cursor = stored ? stored->toLongLong(&valid) : 0;
    if (!valid)
        cursor = 0;

    for (;;) {
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("changed_after"), QString::number(cursor));
        query.addQueryItem(QStringLiteral("limit"), QString::number(changePageSize));
        const ApiResponse response = co_await _api->get(QStringLiteral("/messages"), query);
        stillHere(self);
        Json changes = listOf(response);
        // Noted now, because the list is moved into the job below.
        const bool empty = changes.empty();
        // The page and its cursor go in one transaction: the cursor is written only when the
        // whole page was applied, so a failing page is fetched again next time.
        auto pageJob =
            _database->transaction([changes = std::move(changes), cursor](ChatStore &store) {
                ChangePage page{cursor, nullptr};
                // Read once for the page, so all its changes are judged against the same boundary.
                const std::optional<qint64> oldest = store.firstServerSeq();
                for (const Json &change : changes) {
                    try {
                        store.transaction([&](ChatStore &s) { applyChange(s, change, oldest); });
                    } catch (...) {
                        page.failure = std::current_exception();
                        // Returns normally, so the transaction commits. With cursor 40 and changes
                        // 41, 42 and 43 of which 43 fails, 41 and 42 stay stored, the saved cursor
                        // is still 40, and the next sync applies both again.
                        return page;
                    }
                    const Json &seq = member(change, "change_seq");
                    // A change without a numeric `change_seq` is still applied but leaves the
                    // cursor where it was.
                    if (seq.is_number())
                        page.cursor = qint64(std::trunc(seq.get<double>()));
                }
                store.setSync(changeCursorKey, QString::number(page.cursor));
                return page;
            });
        const ChangePage applied = co_await pageJob;
        stillHere(self);
        // Raised only after the job has finished, so the changes stored before the failure are
        // kept.
        if (applied.failure)
            raise(applied.failure);
        cursor = applied.cursor;
        // An empty page cannot move the cursor, so going on would repeat the same request even if
        // the server claimed to have more.
        if (empty)
            break;
        const Json &meta = member(response.body, "meta");
        const Json &hasMore = member(meta, "has_more");
        if (!(hasMore.is_boolean() && hasMore.get<bool>()))
            break;
    }
}

QCoro::Task<> ChatRepository::_syncTickets()
{
    QPointer<ChatRepository> self(this);
    const ApiResponse response = co_await _api->get(QStringLiteral("/tickets"));
    stillHere(self);
    // The tickets stored before a bad one are kept; the failure is raised once they are committed.
    auto job = _database->transaction(eachInOneTransaction(listOf(response), storeTicket));
    const std::exception_ptr failure = co_await job;
    if (failure)
        raise(failure);
}

QCoro::Task<> ChatRepository::markRead()
{
    QPointer<ChatRepository> self(this);
    const std::optional<qint64> last = co_await _database->lastServerSeq();
    stillHere(self);
    // With no numbered message stored there is nothing to report, and no request is made.
    if (!last)
        co_return;
    Json body;
    body["up_to_seq"] = *last;
    co_await _api->post(QStringLiteral("/messages/read"), body);
}

// Pages backwards from the oldest stored message: with 151 as the oldest number it asks for
// `before=151&limit=50`. The result tells whether the page held anything, so false means the start
// of the history was reached.
QCoro::Task<bool> ChatRepository::loadOlder()
{
    QPointer<ChatRepository> self(this);
    const std::optional<qint64> first = co_await _database->firstServerSeq();
    stillHere(self);
    // An empty store has no number to page back from, so an ordinary sync fetches the first page
    // instead.
    if (!first) {
        co_await sync();
        co_return true;
    }
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("before"), QString::number(*first));
    query.addQueryItem(QStringLiteral("limit"), QString::number(olderPageSize));
    const ApiResponse response = co_await _api->get(QStringLiteral("/messages"), query);
    stillHere(self);
    Json page = listOf(response);
    const bool any = !page.empty();
    co_await _saveAll(std::move(page));
    co_return any;
}

QCoro::Task<> ChatRepository::loadTicket(QString ticketId)
{
    QPointer<ChatRepository> self(this);
    // The id goes into the path: encoded, so it can only ever name a ticket.
    const QString path = QStringLiteral("/tickets/") +
                         QString::fromLatin1(QUrl::toPercentEncoding(ticketId)) +
                         QStringLiteral("/messages");
    const ApiResponse response = co_await _api->get(path);
    stillHere(self);
    Json thread = listOf(response);
    co_await _saveAll(std::move(thread));
}

// Routes a pushed event by its name; a name not listed here is ignored. Missing parts of the
// payload read as null and are then refused by the decoder or by the checks in the branch.
QCoro::Task<> ChatRepository::applyEvent(QString name, Json payload)
{
    if (name == QLatin1String("MessageCreated")) {
        QPointer<ChatRepository> self(this);
        Json batch = Json::array();
        batch.push_back(member(payload, "message"));
        // The message is saved before its ticket, so a message that fails to decode leaves the
        // ticket untouched as well.
        co_await _saveAll(std::move(batch));
        stillHere(self);
        Json ticket = member(payload, "ticket");
        co_await _saveTicket(std::move(ticket));
    } else if (name == QLatin1String("TicketCreated") ||
               name == QLatin1String("TicketStatusChanged")) {
        Json ticket = member(payload, "ticket");
        co_await _saveTicket(std::move(ticket));
    } else if (name == QLatin1String("MessageUpdated")) {
        Json change = member(payload, "message");
        // Follows the same rule as the change feed but does not move the feed's cursor, so the
        // next sync may bring this change again.
        co_await _applyChange(std::move(change));
    } else if (name == QLatin1String("MessageRead")) {
        const Json &by = member(payload, "by");
        // Only reading by support concerns the cashier's own messages; a receipt from anyone else
        // is dropped without an error.
        if (!(by.is_string() && by.get<std::string>() == "support"))
            co_return;
        const Json &upTo = member(payload, "up_to_seq");
        if (!upTo.is_number()) {
            ServerDataError error(QStringLiteral("событие MessageRead"),
                                  QStringLiteral("up_to_seq"),
                                  QStringLiteral("должно быть числом"));
            AppLog::warn(errorTag, error.message());
            throw error;
        }
        // The number may arrive as a floating-point value, so its fraction is cut off: 57.0
        // becomes 57.
        co_await _database->markOwnRead(qint64(std::trunc(upTo.get<double>())));
    } else if (name == QLatin1String("AttachmentReady")) {
        const Json &messageId = member(payload, "message_id");
        if (!messageId.is_string()) {
            ServerDataError error(QStringLiteral("событие AttachmentReady"),
                                  QStringLiteral("message_id"),
                                  QStringLiteral("должно быть строкой"));
            AppLog::warn(errorTag, error.message());
            throw error;
        }
        const QString owner = QString::fromStdString(messageId.get<std::string>());
        Json attachment = member(payload, "attachment");
        co_await _saveAttachment(owner, std::move(attachment), std::nullopt);
    }
}

QCoro::Task<> ChatRepository::_saveAll(Json messages)
{
    // Goes through `raise` so that the wrong shape is logged like a failure from the store job.
    if (!messages.is_array())
        raise(std::make_exception_ptr(ServerDataError(QStringLiteral("список сообщений"),
                                                      QStringLiteral("data"),
                                                      QStringLiteral("должно быть списком"))));
    auto job =
        _database->transaction(eachInOneTransaction(std::move(messages), storeServerMessage));
    const std::exception_ptr failure = co_await job;
    if (failure)
        raise(failure);
}

// Wraps the message in a list of one, to share the savepoint and error handling of `_saveAll`.
QCoro::Task<> ChatRepository::_saveMessage(Json message)
{
    Json batch = Json::array();
    batch.push_back(std::move(message));
    co_await _saveAll(std::move(batch));
}

// The owner comes separately because the attachment object does not name it.
QCoro::Task<> ChatRepository::_saveAttachment(QString messageId, Json attachment,
                                              std::optional<QString> localPath)
{
    return runOrRaise(*_database,
                      [messageId, attachment = std::move(attachment), localPath](ChatStore &store) {
                          LocalAttachmentsCompanion row = ServerObjects::attachment(attachment);
                          row.messageId = messageId;
                          row.localPath = localPath;
                          store.upsert(row);
                      });
}

QCoro::Task<> ChatRepository::_saveTicket(Json ticket)
{
    return runOrRaise(
        *_database, [ticket = std::move(ticket)](ChatStore &store) { storeTicket(store, ticket); });
}

QCoro::Task<> ChatRepository::_applyChange(Json change)
{
    return runOrRaise(*_database, [change = std::move(change)](ChatStore &store) {
        // The oldest number is read inside the same transaction that applies the change, so no
        // other write can come between the two.
        store.transaction([&](ChatStore &s) { applyChange(s, change, s.firstServerSeq()); });
    });
}

// Failures end here and do not reach the caller, so a sync of this list cannot break whatever
// awaits it.
QCoro::Task<> ChatRepository::syncQuickMessages()
{
    QPointer<ChatRepository> self(this);
    try {
        const ApiResponse response = co_await _api->get(QStringLiteral("/quick-messages"));
        stillHere(self);
        std::vector<QuickMessage> list;
        // The whole list is decoded before the write, so one bad entry leaves the stored list as
        // it was.
        for (const Json &object : listOf(response))
            list.push_back(ServerObjects::quickMessage(object));
        const QString text = QString::fromStdString(ServerObjects::quickMessagesJson(list).dump());
        co_await _database->setSync(quickMessagesKey, text);
    } catch (const ServerDataError &error) {
        AppLog::warn(errorTag, error.message());
    } catch (...) {
        // The stored list stays in force; the request itself was logged by the API client.
    }
}

WatchedQuery<std::vector<QuickMessage>> ChatRepository::watchQuickMessages() const
{
    // The list is one text value among the sync values, hence the watch on that table. A missing
    // or unreadable value is shown as an empty list.
    return _database->watch<std::vector<QuickMessage>>(ChatTable::syncState, [](ChatStore &store) {
        const std::optional<QString> text = store.getSync(quickMessagesKey);
        if (!text)
            return std::vector<QuickMessage>();
        return ServerObjects::quickMessagesFrom(*text).value_or(std::vector<QuickMessage>());
    });
}

WatchedQuery<std::vector<LocalMessage>> ChatRepository::watch() const
{
    return _database->watchMessages();
}

QFuture<std::vector<LocalMessage>> ChatRepository::newest(int count) const
{
    return _database->newestMessages(count);
}

WatchedQuery<std::vector<LocalTicket>> ChatRepository::watchTickets() const
{
    return _database->watchTickets();
}

WatchedQuery<std::vector<LocalAttachment>> ChatRepository::watchAttachments() const
{
    return _database->watchAttachments();
}

// --- Outbox ---

QCoro::Task<> ChatRepository::send(QString text, QStringList files,
                                   std::optional<QString> quickCode)
{
    QPointer<ChatRepository> self(this);
    // One UUID serves twice: bare as the client id sent to the server, and prefixed as the local
    // row's id until the server's own id is known.
    const QString clientId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString id = localPrefix + clientId;
    LocalMessagesCompanion row;
    row.id = id;
    row.clientMessageId = clientId;
    row.authorKind = QStringLiteral("terminal");
    // Empty text is stored as no body, so `_deliver` leaves the member out of the request.
    row.body = text.isEmpty() ? std::nullopt : std::optional(text);
    row.status = MessageStatus::queued;
    row.createdAt = QDateTime::currentDateTime();
    row.quickCode = quickCode;
    // Written before the files are staged, because each staged attachment refers to this row by
    // its id.
    co_await _database->insert(row);
    stillHere(self);

    int staged = 0;
    QString lastFailure;
    for (const QString &path : files) {
        bool ok = true;
        try {
            AttachmentUploader files = uploader();
            co_await files.stage(path, id);
        } catch (const std::exception &error) {
            // A file that cannot be staged does not stop the ones after it; only the last reason
            // is kept for the cashier.
            ok = false;
            lastFailure = textOf(error);
        }
        stillHere(self);
        if (ok)
            ++staged;
    }

    // The message goes out if anything of it is left. Text "hi" with one unusable file is sent
    // without the file; no text and two unusable files ends as failed below, as there would be
    // nothing to send.
    if (files.isEmpty() || staged > 0 || !text.isEmpty()) {
        co_await flushQueue();
        co_return;
    }
    LocalMessagesCompanion failed;
    failed.status = MessageStatus::failed;
    failed.error = QStringLiteral("Файл не удалось подготовить: ") + lastFailure;
    co_await _database->update(id, failed);
}

// Delivers one message at a time, in the order `outgoing` gives. The list is read once, so a
// message queued during the pass waits for another one. Failures that `_deliver` turns into a
// status let the pass go on, while other exceptions end it.
QCoro::Task<> ChatRepository::flushQueue()
{
    QPointer<ChatRepository> self(this);
    const std::vector<LocalMessage> waiting = co_await _database->outgoing();
    for (const LocalMessage &message : waiting) {
        stillHere(self);
        co_await _deliver(message);
    }
}

QCoro::Task<> ChatRepository::_setStatus(QString messageId, MessageStatus status)
{
    LocalMessagesCompanion row;
    row.status = status;
    co_await _database->update(messageId, row);
}

// Uploads the files, posts the message and replaces the local row with the server's. A missing
// file or a failed request becomes a new status on the row instead of an exception.
QCoro::Task<> ChatRepository::_deliver(LocalMessage message)
{
    QPointer<ChatRepository> self(this);
    // Marked before the upload begins, so a run that ends midway leaves a row `bindTo` can
    // recognise and queue again.
    co_await _setStatus(message.id, MessageStatus::sending);
    stillHere(self);

    // A coroutine cannot wait inside a handler, so the verdict is written after it.
    std::optional<LocalMessagesCompanion> verdict;
    try {
        AttachmentUploader files = uploader();
        // The uploads come first because the body carries their ids.
        const QStringList uploadIds = co_await files.uploadAll(message.id);
        stillHere(self);

        Json body;
        // Taken from the stored row, so each retry sends the same client id and the server can
        // recognise a repeat.
        body["client_message_id"] = message.clientMessageId.value_or(QString()).toStdString();
        if (message.body)
            body["body"] = message.body->toStdString();
        if (!uploadIds.isEmpty()) {
            Json ids = Json::array();
            for (const QString &uploadId : uploadIds)
                ids.push_back(uploadId.toStdString());
            body["upload_ids"] = std::move(ids);
        }
        if (message.quickCode)
            body["quick_code"] = message.quickCode->toStdString();
        const ApiResponse answer = co_await _api->post(QStringLiteral("/messages"), body);
        stillHere(self);

        const Json &data = member(answer.body, "data");
        const Json &saved = member(data, "message");
        const Json &ticket = member(data, "ticket");
        if (!saved.is_object() || !ticket.is_object())
            raise(std::make_exception_ptr(
                ServerDataError(QStringLiteral("ответ на сообщение"), QStringLiteral("data"),
                                QStringLiteral("должно содержать объекты message и ticket"))));
        const Json &serverId = member(saved, "id");
        if (!serverId.is_string())
            raise(std::make_exception_ptr(ServerDataError(QStringLiteral("сообщение"),
                                                          QStringLiteral("id"),
                                                          QStringLiteral("должно быть строкой"))));
        const QString serverMessageId = QString::fromStdString(serverId.get<std::string>());
        // Must precede `_saveMessage`: `storeMessage` looks up staged files under the server's
        // message id, and without this step it would find none and lose their local paths.
        co_await _database->rebindAttachments(message.id, serverMessageId);
        stillHere(self);
        co_await _saveMessage(saved);
        stillHere(self);
        co_await _saveTicket(ticket);
    } catch (const MissingFileError &error) {
        LocalMessagesCompanion failed;
        failed.status = MessageStatus::failed;
        failed.error = error.message();
        verdict = failed;
    } catch (const RequestError &error) {
        const std::optional<int> status = error.statusCode();
        LocalMessagesCompanion row;
        // A client error would come back on every retry, so it is final; 429 only asks to slow
        // down. Thus 422 fails the message, while 429, 503 or no status at all puts it back in the
        // queue.
        if (status && *status >= 400 && *status <= 499 && *status != 429) {
            row.status = MessageStatus::failed;
            row.error = QStringLiteral("Сообщение не отправлено");
        } else {
            row.status = MessageStatus::queued;
            // Set explicitly so that an error text from an earlier attempt does not stay on a
            // message that is waiting again.
            row.error = std::nullopt;
        }
        verdict = row;
    }
    if (verdict) {
        stillHere(self);
        co_await _database->update(message.id, *verdict);
    }
}

// Acts only on messages the server has not confirmed; for another id it returns without touching
// the store.
QCoro::Task<> ChatRepository::discard(QString messageId)
{
    if (!messageId.startsWith(localPrefix))
        co_return;
    QPointer<ChatRepository> self(this);
    const std::vector<LocalAttachment> files = co_await _database->attachmentsOf(messageId);
    stillHere(self);
    // Uploads are cancelled before their rows go, and the message row is deleted last, after its
    // attachments.
    for (const LocalAttachment &file : files)
        AttachmentUploader::cancel(file.id);
    co_await _database->deleteAttachmentsOf(messageId);
    stillHere(self);
    co_await _database->deleteMessage(messageId);
}

QCoro::Task<> ChatRepository::cancelAttachment(LocalAttachment attachment)
{
    QPointer<ChatRepository> self(this);
    AttachmentUploader::cancel(attachment.id);
    co_await _database->deleteAttachment(attachment.id);
    stillHere(self);
    const std::optional<LocalMessage> owner = co_await _database->message(attachment.messageId);
    stillHere(self);
    // The message may already be gone, for example discarded meanwhile; then there is nothing left
    // to send.
    if (!owner)
        co_return;
    // Read after the deletion, so the cancelled file is no longer counted.
    const std::vector<LocalAttachment> rest = co_await _database->attachmentsOf(owner->id);
    stillHere(self);
    // Text of spaces alone counts as empty, so a message whose last file was cancelled is deleted
    // and not sent blank.
    if (owner->body.value_or(QString()).trimmed().isEmpty() && rest.empty()) {
        co_await _database->deleteMessage(owner->id);
        co_return;
    }
    // With `this` as the timer's context, the call is dropped if the repository is destroyed
    // before the delay ends. Each cancellation starts its own timer.
    QTimer::singleShot(_cancelFlushDelay, this, [this] {
        startDetached(_delayedFlush(), QStringLiteral("отправка очереди"));
    });
}

// Started detached, with no caller awaiting it, so errors are logged here instead of being raised.
QCoro::Task<> ChatRepository::_delayedFlush()
{
    try {
        co_await flushQueue();
    } catch (const std::exception &error) {
        AppLog::warn(errorTag, QStringLiteral("Очередь сообщений не отправлена: ") + textOf(error));
    }
}
