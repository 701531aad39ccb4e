#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <functional>

class ChatRepository;

/// Brings the chat up to date (on `start` and on every `refresh`), pages older history in from the
/// server, and sends the undelivered messages again or drops one. Its state is the last sync's,
/// which the chat screen shows as its connection banner.
class ChatController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the application container")

    Q_PROPERTY(State state READ state NOTIFY stateChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY stateChanged)

public:
    /// Of the last sync: running, completed, or failed with `errorMessage`.
    enum class State
    {
        Loading,
        Done,
        Failed
    };
    Q_ENUM(State)

    /// Reads the repository at the moment of each call.
    using RepositoryAccess = std::function<ChatRepository &()>;

    explicit ChatController(RepositoryAccess repository, QObject *parent = nullptr);

    /// Runs the first sync.
    void start() { startRefresh(); }

    State state() const { return _state; }
    QString errorMessage() const { return _errorMessage; }
    Q_SIGNAL void stateChanged();

    /// Sets the state to loading, syncs, and ends done or failed; never raises.
    QCoro::Task<> refresh();
    /// Delivers every queued and failed message again.
    QCoro::Task<> retry();
    /// Removes an undelivered message from the feed.
    QCoro::Task<> discard(QString messageId);
    /// Pages older history in; a call while one runs, or after the server ran out, does nothing.
    QCoro::Task<> loadOlder();

    bool hasMore() const { return _hasMore; }
    bool loadingOlder() const { return _loadingOlder; }

    /// For the views: the same, started without waiting.
    Q_INVOKABLE void startRefresh();
    Q_INVOKABLE void startRetry();
    Q_INVOKABLE void startDiscard(const QString &messageId);

private:
    QCoro::Task<> _sync();
    void setState(State state, QString error = {});

    RepositoryAccess _repository;
    State _state = State::Loading;
    QString _errorMessage;
    bool _hasMore = true;
    bool _loadingOlder = false;
};
