#pragma once

#include "features/chat/domain/ChatEntry.h"
#include "features/chat/presentation/attachments/AttachmentGroups.h"
#include "features/chat/presentation/common/KeyedListModel.h"
#include "features/chat/presentation/feed/FeedEntryRow.h"
#include "features/chat/store/ChatChanges.h"
#include "features/chat/store/FeedFilter.h"
#include "features/chat/store/WatchSubscription.h"

#include <QCoroTask>
#include <QPointer>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <optional>
#include <vector>

class ChatDatabase;

/// The feed's entries, newest first (index 0 sits at the bottom of the reversed list view), over
/// the stored messages filtered by ticket: the messages of `ticketId` and, with
/// `includeUnticketed`, those without a ticket. It holds a window of the newest of them (at first
/// `windowSize`, a `pageSize` more each time the cashier scrolls near its oldest end) and
/// re-reads only the messages the store says changed, applying them row by row, so a new message
/// costs the same whatever the history and the view keeps its items and scroll position.
///
/// Opened at one message (`showAround`, a search result) the window holds the messages around it
/// instead and grows both ways, a page at a time, as the cashier scrolls towards either end; what
/// arrives meanwhile beyond its newer end waits in the store until the window grows there or goes
/// back to the newest (`showNewest`).
class MessageFeedModel : public KeyedListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the controller of its screen")

    Q_PROPERTY(QString ticketId READ ticketId NOTIFY filterChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    /// Of the reads from the store: none answered yet, the last one answered, or it failed.
    Q_PROPERTY(State state READ state NOTIFY stateChanged)
    /// Whether the window reaches the newest stored message (false while it is opened further
    /// back).
    Q_PROPERTY(bool atNewest READ atNewest NOTIFY atNewestChanged)
    /// The message shown highlighted for a moment after the window opened at it.
    Q_PROPERTY(QString highlightedId READ highlightedId NOTIFY highlightedIdChanged)
    /// Whether the view sits at the newest end and follows what arrives (set by the view).
    Q_PROPERTY(bool following READ following WRITE setFollowing NOTIFY followingChanged)

public:
    enum class State
    {
        Loading,
        Ready,
        Failed
    };
    Q_ENUM(State)

    enum Role
    {
        KindRole = Qt::UserRole + 1,
        KeyRole,
        DayTextRole,
        MessageIdRole,
        BodyRole,
        BodyHtmlRole,
        AuthorNameRole,
        MineRole,
        TimeTextRole,
        DeletedRole,
        StatusRole,
        AttachmentsRole,
        SpokenTextRole,
    };

    /// Messages read when the feed opens, and added each time it is scrolled near the oldest end.
    static constexpr int windowSize = 300;
    static constexpr int pageSize = 200;
    /// Within this distance of a feed's oldest end its screen asks for older messages.
    static constexpr double olderPageMargin = 200;
    /// Opened at a message, the window holds this many on each side of it.
    static constexpr int aroundSize = 150;
    /// How long the message the window opened at stays highlighted.
    static constexpr int highlightMs = 2500;

    explicit MessageFeedModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    /// Reads from `database` from now on (none: the feed is empty); set the filter first.
    void setSource(ChatDatabase *database);

    QString ticketId() const { return _ticketId; }
    Q_SIGNAL void filterChanged();
    void setTicketId(const QString &ticketId);
    bool includeUnticketed() const { return _includeUnticketed; }
    void setIncludeUnticketed(bool include);

    int count() const { return int(_rows.size()); }
    Q_SIGNAL void countChanged();

    State state() const { return _state; }
    Q_SIGNAL void stateChanged();
    /// Watches and reads the store anew (after a failed read).
    Q_INVOKABLE void reopen();

    /// The cashier scrolled near the oldest end: the window takes in a page more of the stored
    /// history. A call while that page is read does nothing.
    void showOlder();
    /// The cashier scrolled near the newer end of a window opened further back: it takes in a
    /// page more towards the newest, and follows new messages again once it reaches them.
    Q_INVOKABLE void showNewer();
    /// Opens the window at message `messageId` (kept when the filter leaves it out or it is not
    /// stored: the feed then shows the newest). `positioned` tells the view where to scroll.
    Q_INVOKABLE void showAround(const QString &messageId);
    /// Back to the newest messages ("к новым сообщениям", or the cashier sends): `returnedToNewest`
    /// tells the view to follow the newest again.
    Q_INVOKABLE void showNewest();
    Q_SIGNAL void returnedToNewest();
    Q_SIGNAL void positioned(const QString &messageId);
    /// The row of the entry of message `messageId`, -1 when it is not shown.
    Q_INVOKABLE int rowOf(const QString &messageId) const;

    bool atNewest() const { return !_newerEdge.has_value(); }
    Q_SIGNAL void atNewestChanged();
    QString highlightedId() const { return _highlightedId; }
    Q_SIGNAL void highlightedIdChanged();
    /// Followed, the window lets its oldest rows go once it holds a page more than it opened
    /// with: a chat left open all day keeps what it opened with, not every message of the day.
    /// Scrolled up, it keeps everything, so nothing the cashier reads goes from under them.
    bool following() const { return _following; }
    void setFollowing(bool following);
    Q_SIGNAL void followingChanged();

    /// The row of the next message bubble from `row` towards the older (`step` 1) or the newer
    /// (`step` -1) end, passing over day separators and notes; `row` itself when there is none.
    /// From -1 the first step lands on the newest message.
    Q_INVOKABLE int stepMessage(int row, int step) const;

    /// Whether a link in a message may be opened in the browser (http and https only).
    Q_INVOKABLE bool isWebLink(const QString &url) const;

    /// Shows `messages` (feed order, oldest first) filtered as set, with their attachments.
    /// `edge`, when given, is the message just older than the first of them: not shown, it only
    /// tells whether the first needs a day separator.
    void show(const std::vector<LocalMessage> &messages, const AttachmentGroups &attachments,
              const LocalMessage *edge = nullptr);

    /// How many messages the window holds, and whether that is all the stored ones.
    int windowCount() const { return int(_window.size()); }
    bool windowComplete() const { return _complete; }

private:
    using Row = FeedEntryRow;

    void resubscribe();
    void changed(const ChatChanges &changes);
    /// Reads what `_pending` names until nothing is left, one read at a time.
    QCoro::Task<> readPending();
    void applyWindow(FeedRows rows, int limit);
    void applyAround(FeedAround around, int older, int newer);
    void setNewerEdge(std::optional<LocalMessage> edge);
    void setHighlightedId(const QString &id);
    void applyChanged(const QSet<QString> &ids, FeedRows rows);
    /// Back to `windowSize` from the oldest end when followed and a page over; whether it was.
    bool trimFollowed();
    void rebuild();
    bool visible(const LocalMessage &message) const;
    FeedFilter filter() const { return {_ticketId, _includeUnticketed}; }
    /// A read answered (`error` empty) or failed.
    void noteRead(const QString &error);
    void setState(State state);

    QPointer<ChatDatabase> _database;
    State _state = State::Loading;
    QString _ticketId;
    bool _includeUnticketed = true;
    std::vector<Row> _rows;

    /// The newest stored messages the filter passes, in feed order, and their attachments.
    std::vector<LocalMessage> _window;
    AttachmentGroups _attachments;
    /// The message just older than the window, when there is one.
    std::optional<LocalMessage> _edge;
    /// How many messages the window is meant to hold; whether it holds all there are.
    int _limit = windowSize;
    bool _complete = true;
    /// A longer window is being read for a scroll towards the oldest end.
    bool _growing = false;
    bool _following = false;

    /// Opened at a message: the window is read around it, `_older` and `_newer` on either side.
    std::optional<QString> _anchorId;
    int _older = aroundSize;
    int _newer = aroundSize;
    /// The message just newer than the window, while it does not reach the newest.
    std::optional<LocalMessage> _newerEdge;
    bool _growingNewer = false;
    /// Where the view is told to scroll once the window around it is read.
    QString _positionAt;
    QString _highlightedId;
    QTimer _highlight;

    WatchSubscription _watch;
    /// Changes not read yet; one read runs at a time, and a read of a dropped watch is ignored.
    ChatChanges _pending;
    bool _reading = false;
    quint64 _round = 0;
};
