#pragma once

#include "DeskFixture.h"
#include "core/ApiClient.h"
#include "core/AppConfig.h"
#include "core/StorageClient.h"
#include "features/chat/ChatRepository.h"
#include "support/Await.h"
#include "support/ChatStoreSupport.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <memory>

/// JSON as compact text, for comparisons that print what differs.
inline QString dump(const nlohmann::ordered_json &value)
{
    return QString::fromStdString(value.dump());
}

/// A well-formed server message from support, for answers the desk never gives.
inline nlohmann::ordered_json serverMessage(const std::string &id, qint64 seq)
{
    return nlohmann::ordered_json{{"id", id},
                                  {"client_message_id", nullptr},
                                  {"ticket_id", "t-1"},
                                  {"ticket_number", 7},
                                  {"author_kind", "support"},
                                  {"author_name", "Анна"},
                                  {"body", "Добрый день"},
                                  {"system_type", nullptr},
                                  {"server_seq", seq},
                                  {"read", false},
                                  {"created_at", "2024-03-01T10:00:00Z"},
                                  {"edited_at", nullptr},
                                  {"deleted", false},
                                  {"attachments", nlohmann::ordered_json::array()}};
}

/// A signed-in terminal on the real desk, a fresh store file and the repository over them.
struct SyncRig
{
    using Json = nlohmann::ordered_json;

    /// `timeScale` multiplies the API client's time-outs.
    explicit SyncRig(QStringList deskArgs = {}, double timeScale = 0.2)
        : desk(std::move(deskArgs))
        , timeScale(timeScale)
    {
        const Json made = desk.admin("POST", "/admin/terminals", Json{{"name", "Касса 1"}});
        token = DeskJson::text(made["token"]);
        terminalId = DeskJson::text(made["terminal"]["id"]);
        connect(desk.apiUrl());
    }

    /// Points the client at another API base (a local responder), same store and key.
    void connect(const QUrl &apiBase)
    {
        repository.reset();
        api.reset();
        if (!database) {
            databasePath = ChatStoreSupport::freshPath(QStringLiteral("kestrava_chat.sqlite"));
            database = std::make_unique<ChatDatabase>(databasePath);
        }
        ApiClient::Options options;
        options.baseUrl = apiBase;
        options.clientVersion = AppConfig::versionWithBuild();
        options.timeScale = timeScale;
        ApiClient::Hooks hooks;
        hooks.readKey = [key = token]() -> QCoro::Task<std::optional<QString>> { co_return key; };
        api = std::make_unique<ApiClient>(options, hooks);
        repository = std::make_unique<ChatRepository>(*database, *api, storage);
        repository->setCancelFlushDelay(std::chrono::milliseconds(20));
    }

    /// Applies a pushed event as the realtime bridge hands it on: decoded, then stored.
    QCoro::Task<> push(const QString &name, const Json &payload)
    {
        return repository->applyEvent(Pushed::decode(name, payload));
    }

    Json admin(const QByteArray &method, const QString &path, const Json &body = nullptr)
    {
        try {
            return desk.admin(method, path, body);
        } catch (const std::exception &error) {
            qWarning("%s", error.what());
            throw;
        }
    }
    /// Support writes into the conversation.
    Json supportSays(const QString &body, const Json &files = nullptr)
    {
        Json request{{"body", body.toStdString()}};
        if (!files.is_null())
            request["files"] = files;
        return admin("POST", QStringLiteral("/admin/terminals/%1/messages").arg(terminalId),
                     request);
    }
    /// The client's requests to one API path, oldest first.
    Json requests(const QString &path)
    {
        return admin("GET", QStringLiteral("/admin/requests?path=/api/v1") + path);
    }
    /// Sends as the composer does, then waits until the outbox loop has delivered what it could.
    void deliver(const QString &body, const QStringList &files = {})
    {
        await(repository->send(body, files));
        await(repository->outbox().whenIdle());
    }

    /// The client's deliveries (POST /messages), oldest first.
    Json messagePosts()
    {
        Json posts = Json::array();
        for (const Json &request : requests(QStringLiteral("/messages"))) {
            if (request["method"] == "POST" && request["path"] == "/api/v1/messages")
                posts.push_back(request);
        }
        return posts;
    }
    void clearRequests() { admin("DELETE", QStringLiteral("/admin/requests")); }
    void fault(const Json &body) { admin("POST", QStringLiteral("/admin/faults"), body); }
    /// The desk's view of the conversation.
    Json serverMessages()
    {
        return admin("GET", QStringLiteral("/admin/terminals/%1/messages").arg(terminalId));
    }

    std::vector<LocalMessage> messages() { return jobs(*database).messagesInFeedOrder().result(); }
    /// The stored messages' sequence numbers in feed order (-1 for one the server has not
    /// numbered).
    QList<qint64> storedSeqs()
    {
        QList<qint64> seqs;
        for (const LocalMessage &message : messages())
            seqs << message.serverSeq.value_or(-1);
        return seqs;
    }
    /// first, first + 1, …, last: what storedSeqs() holds when nothing is missing.
    static QList<qint64> range(qint64 first, qint64 last)
    {
        QList<qint64> list;
        for (qint64 i = first; i <= last; ++i)
            list << i;
        return list;
    }
    std::vector<LocalAttachment> attachments() { return jobs(*database).allAttachments().result(); }
    std::vector<LocalTicket> tickets() { return jobs(*database).tickets().result(); }
    std::optional<QString> syncValue(const QString &key)
    {
        return jobs(*database).getSync(key).result();
    }

    /// A file of `size` bytes in the test's home.
    static QString makeFile(const QString &name, qint64 size = 1000, char fill = 'x')
    {
        const QString path = QDir::home().filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(QByteArray(size, fill));
        return path;
    }

    DeskFixture desk;
    double timeScale;
    QString token;
    QString terminalId;
    StorageClient storage;
    QString databasePath;
    std::unique_ptr<ChatDatabase> database;
    std::unique_ptr<ApiClient> api;
    std::unique_ptr<ChatRepository> repository;
};
