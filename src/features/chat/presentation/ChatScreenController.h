#pragma once

#include "core/realtime/RealtimeStatus.h"
#include "features/auth/domain/Session.h"
#include "features/chat/presentation/common/TimedNotice.h"
#include "features/chat/store/WatchSubscription.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

class ChatController;
class ChatDatabase;
class ChatRealtimeSession;
class ChatRepository;
class ChatSessionFacts;
class ComposerDraft;
class MessageFeedModel;
class QuickMessageListModel;
class SearchController;
class TicketListModel;
Q_MOC_INCLUDE("features/chat/presentation/ChatController.h")
Q_MOC_INCLUDE("features/chat/presentation/ComposerDraft.h")
Q_MOC_INCLUDE("features/chat/presentation/feed/MessageFeedModel.h")
Q_MOC_INCLUDE("features/chat/presentation/panel/ChatSessionFacts.h")
Q_MOC_INCLUDE("features/chat/presentation/panel/QuickMessageListModel.h")
Q_MOC_INCLUDE("features/chat/presentation/panel/TicketListModel.h")
Q_MOC_INCLUDE("features/chat/presentation/search/SearchController.h")

/// The chat screen's one controller. It owns what the screen shows (the feed of the open ticket,
/// the tickets, the quick messages, the draft with its files, the facts of the session, the brief
/// notice at the bottom) and does what the screen asks: send, quick send, attach, paste, drop,
/// typing notices and paging on scroll. The sync and the push connection are not the screen's:
/// it shows their state and speaks through them.
class ChatScreenController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the application container; reached through ChatServices.chat")

    Q_PROPERTY(ChatController *sync READ sync CONSTANT)
    Q_PROPERTY(MessageFeedModel *feed READ feed CONSTANT)
    Q_PROPERTY(TicketListModel *tickets READ tickets CONSTANT)
    Q_PROPERTY(QuickMessageListModel *quickMessages READ quickMessages CONSTANT)
    Q_PROPERTY(ComposerDraft *draft READ draft CONSTANT)
    Q_PROPERTY(ChatSessionFacts *session READ session CONSTANT)
    Q_PROPERTY(SearchController *search READ search CONSTANT)
    Q_PROPERTY(bool sending READ sending NOTIFY sendingChanged)
    Q_PROPERTY(bool dragging READ dragging NOTIFY draggingChanged)
    Q_PROPERTY(QString notice READ notice NOTIFY noticeChanged)
    Q_PROPERTY(bool offline READ offline NOTIFY realtimeChanged)
    Q_PROPERTY(bool supportTyping READ supportTyping NOTIFY realtimeChanged)

public:
    /// Reads the repository at the moment of each call.
    using RepositoryAccess = std::function<ChatRepository &()>;
    /// Keeps the failure being handled for the diagnostics screen.
    using FailureRecorder = std::function<void()>;

    /// Starts reading the draft. `database` and `realtime` must outlive it.
    ChatScreenController(RepositoryAccess repository, ChatDatabase &database,
                         ChatRealtimeSession &realtime, FailureRecorder recordFailure = {},
                         QObject *parent = nullptr);

    /// Watches the tickets (and, once they are known, the feed of the open one) and the quick
    /// messages, and runs the first sync.
    void start();

    ChatController *sync() const { return _sync; }
    MessageFeedModel *feed() const { return _feed; }
    TicketListModel *tickets() const { return _tickets; }
    QuickMessageListModel *quickMessages() const { return _quickMessages; }
    ComposerDraft *draft() const { return _draft; }
    ChatSessionFacts *session() const { return _session; }
    SearchController *search() const { return _search; }

    /// The signed-in session, or none; a session of another terminal brings its own draft.
    void setSession(std::optional<Session> session);

    bool sending() const { return _sending; }
    Q_SIGNAL void sendingChanged();
    bool dragging() const { return _dragging; }
    Q_SIGNAL void draggingChanged();
    QString notice() const { return _notice.text(); }
    Q_SIGNAL void noticeChanged();

    /// Of the push connection: without one the chat counts as offline.
    bool offline() const { return _realtimeStatus == RealtimeStatus::offline; }
    bool supportTyping() const { return _supportTyping; }
    Q_SIGNAL void realtimeChanged();
    void setRealtimeStatus(RealtimeStatus status);
    void setSupportTyping(bool typing);

    /// Sends the draft's text (trimmed) with its files and empties the draft. Nothing starts with
    /// neither text nor files, or while a send is in flight.
    Q_INVOKABLE void send();
    /// Sends the quick message at `row`, unless a send is in flight.
    Q_INVOKABLE void sendQuick(int row);
    /// Adds files chosen in the file dialog; entries without a local path are skipped.
    Q_INVOKABLE void addFiles(const QList<QUrl> &urls);
    Q_INVOKABLE void removePending(int index);
    /// Control+V / Meta+V in the composer: copied files, or else a copied image saved to a file.
    Q_INVOKABLE void paste();
    Q_INVOKABLE void dragEntered();
    Q_INVOKABLE void dragLeft();
    Q_INVOKABLE void dropFiles(const QList<QUrl> &urls);
    /// The feed scrolled; `distanceToOldestEnd` is how far its view is from the oldest entry.
    Q_INVOKABLE void scrolled(double distanceToOldestEnd);
    /// A search result was opened: the feed opens at its message, or, when it belongs to another
    /// ticket than the feed's, `ticketThreadAsked` names that ticket's thread
    /// ({ id, number, subject, resolution }) and the message to open it at.
    void openResult(const QString &messageId, const QString &ticketId);
    Q_SIGNAL void ticketThreadAsked(const QVariantMap &ticket, const QString &messageId);
    /// The composer changed (text or selection); `text` is what it holds now.
    Q_INVOKABLE void typed(const QString &text);
    /// Shows `text` at the bottom of the screen for a few seconds.
    Q_INVOKABLE void show(const QString &text) { _notice.show(text); }

    /// The desktop shell asks to show the chat (notification click, tray icon): pages above the
    /// screen close and the chat is brought up to date.
    void showChat();
    Q_SIGNAL void showChatRequested();

    /// The paste as a task (tests await it).
    QCoro::Task<> pasteFromClipboard();

private:
    QCoro::Task<> deliver(QString text, QStringList files, std::optional<QString> quickCode);
    void setSending(bool sending);
    void setDragging(bool dragging);
    /// The feed shows the open ticket's conversation.
    void showOpenTicket();

    RepositoryAccess _repository;
    FailureRecorder _recordFailure;
    QPointer<ChatDatabase> _database;
    QPointer<ChatRealtimeSession> _realtime;
    ChatController *_sync;
    MessageFeedModel *_feed;
    TicketListModel *_tickets;
    QuickMessageListModel *_quickMessages;
    ComposerDraft *_draft;
    ChatSessionFacts *_session;
    SearchController *_search;
    /// The terminal of the last session seen.
    std::optional<QString> _terminalId;

    bool _sending = false;
    bool _dragging = false;
    TimedNotice _notice{[this] { emit noticeChanged(); }};
    RealtimeStatus _realtimeStatus = RealtimeStatus::offline;
    bool _supportTyping = false;
    WatchSubscription _ticketsWatch;
    WatchSubscription _quickWatch;
};
