#pragma once

#include <QString>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

class DeskStore;
class EventBus;
class SettingsService;
class UploadService;

/// The conversations: messages with their sequence and change numbers, tickets, read receipts,
/// and what support does in them. Every change is announced on the terminal's channel.
class ChatService
{
public:
    using Json = nlohmann::ordered_json;

    struct Page
    {
        Json data;
        bool hasMore = false;
    };

    /// One file support sends.
    struct File
    {
        QString name;
        QString mime;
        QByteArray content;
    };

    ChatService(DeskStore &store, EventBus &events, SettingsService &settings,
                UploadService &uploads);

    /// No cursor: the newest messages. `after`: the oldest ones above it. `before`: the newest
    /// ones below it. Always in ascending sequence order.
    Page messages(const QString &terminalId, std::optional<qint64> after,
                  std::optional<qint64> before, int limit);
    Page changes(const QString &terminalId, qint64 after, int limit);
    Json tickets(const QString &terminalId);
    Json ticketMessages(const QString &terminalId, const QString &ticketId);

    /// POST /messages: the message and its ticket; a repeated `client_message_id` answers the
    /// message made the first time (`created` false).
    Json postFromTerminal(const Json &terminal, const Json &body, bool &created);
    /// POST /messages/read: support's messages up to the number are read by the terminal.
    Json readByTerminal(const QString &terminalId, qint64 upToSeq);

    Json postFromSupport(const QString &terminalId, const std::optional<QString> &body,
                         const std::vector<File> &files, const std::optional<QString> &authorName);
    Json readBySupport(const QString &terminalId, qint64 upToSeq);
    Json typing(const QString &terminalId, const std::optional<QString> &ticketId,
                const QString &name);
    Json edit(const QString &messageId, const QString &body);
    Json remove(const QString &messageId);
    Json attachmentReady(const QString &attachmentId, const Json &body);
    Json attachmentFailed(const QString &attachmentId);
    Json closeTicket(const QString &ticketId, const std::optional<QString> &resolution);
    /// Every message of a terminal, for the admin.
    Json conversationView(const QString &terminalId);

private:
    /// A terminal's messages with one number each, ascending by it.
    using Keyed = std::vector<std::pair<qint64, Json *>>;

    const Keyed &keyed(const QString &terminalId, const char *key);
    std::vector<Json *> conversation(const QString &terminalId);
    Json *openTicket(const QString &terminalId);
    Json &ensureOpenTicket(const QString &terminalId, const QString &subject);
    Json &addMessage(const QString &terminalId, Json message, Json &ticket);
    void changed(Json &message);
    Json &message(const QString &id);
    Json &attachment(const QString &id);
    QString terminalOf(const Json &document) const;

    DeskStore &_store;
    EventBus &_events;
    SettingsService &_settings;
    UploadService &_uploads;
    /// `keyed` lists by terminal and key, with the message revision they were made at.
    std::map<std::pair<QString, std::string>, std::pair<qint64, Keyed>> _keyed;
};
