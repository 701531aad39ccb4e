#pragma once

#include "features/chat/api/ChatApi.h"
#include "features/chat/api/ServerObjects.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <chrono>
#include <optional>

class ChatDatabase;

/// Older history, a page at a time, from the lowest stored sequence number down. Whoever pages
/// back usually asks again soon, so each page that brings messages asks the server for the one
/// before it at once, and the next call takes that answer instead of waiting for a new one. The
/// answer is taken only when nothing can have made it stale: the lowest stored sequence number is
/// the one it was asked for, the store has not changed since the page before it was stored (no
/// sync, pushed event, sending or edit; not even a change the server reported for a message that
/// was not stored yet), and it was asked for at most `lifetime` ago. Otherwise, or when that
/// request failed, the page is asked for afresh, so nothing is lost and no cursor moves on it.
class OlderPages : public QObject
{
    Q_OBJECT

public:
    using Page = ServerObjects::DecodedMessages;

    /// The database and the API (with its client) must outlive the object.
    OlderPages(ChatDatabase &database, ChatApi &api, QObject *parent = nullptr);

    /// Stores the page before the lowest stored sequence number; answers whether it brought
    /// anything, or none (and asks nothing) when no message with a sequence number is stored.
    QCoro::Task<std::optional<bool>> loadNext();

    /// A page asked for ahead is taken up to this long after it was asked for: about how long
    /// someone paging back takes to ask again, short enough that an edit nobody announced in the
    /// meantime is a rare miss (which the next sync's change feed mends).
    static constexpr std::chrono::milliseconds defaultLifetime{2000};
    void setLifetime(std::chrono::milliseconds lifetime) { _lifetime = lifetime; }

private:
    /// The next older page, asked for before anyone wants it.
    struct Ahead
    {
        /// Tells one call's page ahead from a later call's.
        quint64 number = 0;
        qint64 before = 0;
        /// The store's revision once the page before it was stored; none until then.
        std::optional<quint64> revision;
        std::chrono::steady_clock::time_point askedAt;
        QCoro::Task<Page> answer;
    };

    /// What the store must still be for a page asked for ahead to be stored.
    struct Unchanged
    {
        qint64 lowest = 0;
        quint64 revision = 0;
    };

    /// Of a page that failed partway (`list` as the server sent it), the decoded messages above
    /// every object that could not be read; a page read whole is kept as it is.
    static Page keepAboveTheGap(const nlohmann::ordered_json &list, Page page);
    /// Stores the page asked for ahead when nothing made it stale; none when it could not be used.
    QCoro::Task<std::optional<bool>> takeAhead();
    /// Stores `page`, answered for `before`, and asks for the one after it; with `unchanged`, only
    /// when the store still is so at that moment (none otherwise, and nothing is written).
    QCoro::Task<std::optional<bool>> store(Page page, qint64 before,
                                           std::optional<Unchanged> unchanged);
    /// The page before `before`, decoded as soon as it arrives: a page asked for ahead is decoded
    /// here while the one before it is being stored.
    static QCoro::Task<Page> ask(ChatApi &api, qint64 before);
    /// Raises when the object or one of its services went away during a wait.
    static void stillHere(const QPointer<OlderPages> &self);

    QPointer<ChatDatabase> _database;
    ChatApi &_api;
    std::optional<Ahead> _ahead;
    quint64 _asked = 0;
    std::chrono::milliseconds _lifetime = defaultLifetime;
};
