#pragma once

#include "core/realtime/RealtimeStatus.h"
#include "features/chat/domain/LocalMessage.h"
#include "features/chat/domain/QuickMessage.h"
#include "features/chat/presentation/QuickMessageListModel.h"
#include "features/chat/presentation/TicketListModel.h"
#include "features/chat/store/ChangeWatch.h"
#include "features/chat/store/FeedFilter.h"
#include "features/chat/store/WatchSubscription.h"

#include <QCoroTask>
#include <QFuture>
#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <vector>

class ChatRepository;

/// The one way the chat views act: brings the chat up to date (on creation and on `refresh`),
/// pages older history in, sends, retries and discards messages. It also holds what the views
/// observe from the store (tickets and quick messages, renewed on every change of their rows; for
/// the feeds, what changed among the messages and the reads of the rows they show) and the
/// realtime state the screen shows, which the realtime bridge feeds: the connection status,
/// whether support is typing, the ticket to follow.
class ChatController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the application container")

    Q_PROPERTY(State state READ state NOTIFY stateChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY stateChanged)
    Q_PROPERTY(ListState messagesState READ messagesState NOTIFY messagesStateChanged)
    Q_PROPERTY(TicketListModel *tickets READ tickets CONSTANT)
    Q_PROPERTY(QuickMessageListModel *quickMessages READ quickMessages CONSTANT)
    Q_PROPERTY(bool offline READ offline NOTIFY realtimeChanged)
    Q_PROPERTY(bool supportTyping READ supportTyping NOTIFY realtimeChanged)
    Q_PROPERTY(QString followedTicketId READ followedTicketId NOTIFY followedTicketChanged)

public:
    /// Of the last sync: running, completed, or failed with `errorMessage`.
    enum class State
    {
        Loading,
        Done,
        Failed
    };
    Q_ENUM(State)
    /// Of a watched list: no value yet, a value, or a failed query.
    enum class ListState
    {
        Loading,
        Ready,
        Failed
    };
    Q_ENUM(ListState)

    /// Reads the repository at the moment of each call, so a re-created one is picked up.
    using RepositoryAccess = std::function<ChatRepository &()>;

    explicit ChatController(RepositoryAccess repository, QObject *parent = nullptr);
    ~ChatController() override;

    /// Starts watching the store and runs the first sync.
    void start();
    /// Watches the store anew (the repository was replaced).
    void rewatch();

    State state() const { return _state; }
    QString errorMessage() const { return _errorMessage; }
    ListState messagesState() const { return _messagesState; }
    TicketListModel *tickets() const { return _tickets; }
    QuickMessageListModel *quickMessages() const { return _quickMessages; }

    // --- For the feeds, which read only the rows they show. ---
    /// What each write after this call changes among the messages and their attachments: the
    /// feed reads its window right after subscribing. Started anew after `feedSourceChanged`.
    WatchSubscription watchFeed(QObject *context, ChangeWatch::OnChanges onChanges,
                                ChangeWatch::OnError onError);
    /// The newest `count` messages `filter` passes (feed order) and their attachments.
    QFuture<FeedRows> readFeedWindow(FeedFilter filter, int count);
    /// The stored messages among `ids` and their attachments.
    QFuture<FeedRows> readFeedMessages(QSet<QString> ids);
    /// A feed read its rows (`error` empty) or failed to: the messages' state the screen shows.
    void noteFeedRead(const QString &error = {});
    /// The cashier scrolled near the oldest end: feeds show more of the stored history.
    void wantOlder();

    /// Sets the state to loading, syncs, and ends done or failed; never raises.
    QCoro::Task<> refresh();
    /// Sends trimmed `text` with `files`; nothing when both are empty. Errors reach the caller.
    QCoro::Task<> send(QString text, QStringList files);
    /// Sends a quick message's body (trimmed) with its code.
    QCoro::Task<> sendQuick(QuickMessage message);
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
    /// Opens the messages query again after it failed.
    Q_INVOKABLE void reopenMessages();

    // --- Realtime: fed by the bridge; without one the chat counts as offline. ---
    bool offline() const { return _realtimeStatus == RealtimeStatus::offline; }
    RealtimeStatus realtimeStatus() const { return _realtimeStatus; }
    void setRealtimeStatus(RealtimeStatus status);
    bool supportTyping() const { return _supportTyping; }
    void setSupportTyping(bool typing);
    /// The ticket the push connection follows ("" for none): the open ticket, once the ticket
    /// list has been read, whether or not the chat is on screen.
    QString followedTicketId() const { return _followedTicketId; }
    /// The cashier is typing in the composer.
    Q_INVOKABLE void noteTyping();

    /// The desktop shell asks to show the chat (notification click, tray icon).
    void requestShowChat();

signals:
    void stateChanged();
    void messagesStateChanged();
    /// The feeds watch and read anew (the repository was replaced, or a failed read is retried).
    void feedSourceChanged();
    /// The feeds extend their windows toward the older end.
    void olderWanted();
    void realtimeChanged();
    void followedTicketChanged();
    /// For the bridge: follow this ticket's channel ("" for none).
    void ticketFollowRequested(const QString &ticketId);
    /// For the bridge: send a typing notice (it limits how often).
    void typingWhisperRequested();
    /// For the chat screen: close pages above it; a refresh has been started.
    void showChatRequested();

private:
    QCoro::Task<> _sync();
    void setState(State state, QString error = {});
    void setMessagesState(ListState state);
    void followOpenTicket();

    RepositoryAccess _repository;
    State _state = State::Loading;
    QString _errorMessage;
    bool _hasMore = true;
    bool _loadingOlder = false;

    ListState _messagesState = ListState::Loading;
    TicketListModel *_tickets;
    QuickMessageListModel *_quickMessages;
    WatchSubscription _ticketsWatch;
    WatchSubscription _quickWatch;

    RealtimeStatus _realtimeStatus = RealtimeStatus::offline;
    bool _supportTyping = false;
    QString _followedTicketId;
};
