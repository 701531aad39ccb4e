/*
 * Routes a pushed event by name to the write it calls for: messages, tickets and attachments go
 * through _saver, read receipts straight to the database. The payload is held by value in the
 * coroutine, so references into it stay valid across the awaits. A name that matches no branch
 * ends without effect.
 */
#include "features/chat/realtime/ChatEvents.h"

#include "core/AppLog.h"
#include "core/JsonRead.h"
#include "features/chat/api/ServerObjects.h"
#include "features/chat/store/ChatDatabase.h"
#include "features/chat/sync/SequenceNumber.h"

#include <QCoroFuture>

namespace {

// Logs the problem and then throws, so callers can treat the value they checked as present from
// there on.
[[noreturn]] void wrongShape(const QString &event, const QString &member, const QString &problem)
{
    ServerDataError error(event, member, problem);
    AppLog::warn(QStringLiteral("error"), error.message());
    throw error;
}

} // namespace

ChatEvents::ChatEvents(ChatDatabase &database, QObject *parent)
    : QObject(parent)
    , _database(&database)
    , _saver(database)
{}

QCoro::Task<> ChatEvents::apply(QString name, Json payload)
{
    QPointer<ChatEvents> self(this);
    if (name == QLatin1String("MessageCreated")) {
        Json message = JsonRead::member(payload, "message");
        co_await _saver.saveMessage(std::move(message));
        // This object may be destroyed while the message is being saved, and _saver is its member,
        // so the ticket is saved only if the object still exists.
        if (!self)
            co_return;
        Json ticket = JsonRead::member(payload, "ticket");
        co_await _saver.saveTicket(std::move(ticket));
    } else if (name == QLatin1String("TicketCreated") ||
               name == QLatin1String("TicketStatusChanged")) {
        Json ticket = JsonRead::member(payload, "ticket");
        co_await _saver.saveTicket(std::move(ticket));
    } else if (name == QLatin1String("MessageUpdated")) {
        Json change = JsonRead::member(payload, "message");
        co_await _saver.applyChange(std::move(change));
    } else if (name == QLatin1String("MessageRead")) {
        const Json &by = JsonRead::member(payload, "by");
        // Only a receipt by "support" marks the terminal's own messages read; one by anybody else
        // is dropped before up_to_seq is looked at.
        if (!(by.is_string() && by.get<std::string>() == "support"))
            co_return;
        // An integer only: a fraction or a text would mark messages read that it does not name.
        const QString what = QStringLiteral("событие MessageRead");
        std::optional<qint64> upTo;
        // Logged here because this error doesn't come from wrongShape. The check for a missing
        // number stands outside the try, so that failure isn't logged twice.
        try {
            upTo = sequenceNumber(payload, "up_to_seq", what);
        } catch (const ServerDataError &error) {
            AppLog::warn(QStringLiteral("error"), error.message());
            throw;
        }
        if (!upTo)
            wrongShape(what, QStringLiteral("up_to_seq"), QStringLiteral("должно быть числом"));
        if (!_database)
            co_return;
        co_await _database->markOwnRead(*upTo);
    } else if (name == QLatin1String("AttachmentReady")) {
        // The owner is checked before the attachment is read, since the attachment is saved under
        // that message's id.
        const std::optional<QString> owner = JsonRead::textAt(payload, "message_id");
        if (!owner)
            wrongShape(QStringLiteral("событие AttachmentReady"), QStringLiteral("message_id"),
                       QStringLiteral("должно быть строкой"));
        Json attachment = JsonRead::member(payload, "attachment");
        co_await _saver.saveAttachment(*owner, std::move(attachment), std::nullopt);
    }
}
