#pragma once

#include "features/chat/domain/ChatEntry.h"
#include "features/chat/presentation/AttachmentGroups.h"
#include "features/chat/presentation/KeyedListModel.h"
#include "features/chat/store/ChatChanges.h"
#include "features/chat/store/FeedFilter.h"
#include "features/chat/store/WatchSubscription.h"

#include <QCoroTask>
#include <QPointer>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>
#include <optional>
#include <vector>

class ChatController;

/// The feed's entries, newest first (index 0 sits at the bottom of the reversed list view), over
/// the stored messages filtered by ticket: the messages of `ticketId` and, with
/// `includeUnticketed`, those without a ticket. It holds a window of the newest of them (at first
/// `windowSize`, a `pageSize` more each time the cashier scrolls near its oldest end) and
/// re-reads only the messages the store says changed, applying them row by row, so a new message
/// costs the same whatever the history and the view keeps its items and scroll position.
class MessageFeedModel : public KeyedListModel, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)

    Q_PROPERTY(
        ChatController *controller READ controller WRITE setController NOTIFY controllerChanged)
    Q_PROPERTY(QString ticketId READ ticketId WRITE setTicketId NOTIFY filterChanged)
    Q_PROPERTY(bool includeUnticketed READ includeUnticketed WRITE setIncludeUnticketed NOTIFY
                   filterChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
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
    };

    /// Messages read when the feed opens, and added each time it is scrolled near the oldest end.
    static constexpr int windowSize = 300;
    static constexpr int pageSize = 200;

    explicit MessageFeedModel(QObject *parent = nullptr);

    void classBegin() override;
    void componentComplete() override;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    ChatController *controller() const { return _controller; }
    void setController(ChatController *controller);
    QString ticketId() const { return _ticketId; }
    void setTicketId(const QString &ticketId);
    bool includeUnticketed() const { return _includeUnticketed; }
    void setIncludeUnticketed(bool include);
    int count() const { return int(_rows.size()); }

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

signals:
    void controllerChanged();
    void filterChanged();
    void countChanged();

private:
    struct Row
    {
        ChatEntry entry;
        QString key;
        std::vector<LocalAttachment> attachments;

        bool operator==(const Row &) const = default;
    };

    void resubscribe();
    void changed(const ChatChanges &changes);
    /// Reads what `_pending` names until nothing is left, one read at a time.
    QCoro::Task<> readPending();
    void applyWindow(FeedRows rows, int limit);
    void applyChanged(const QSet<QString> &ids, FeedRows rows);
    void showOlder();
    void rebuild();
    bool visible(const LocalMessage &message) const;
    FeedFilter filter() const { return {_ticketId, _includeUnticketed}; }

    QPointer<ChatController> _controller;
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

    /// Built by QML: the store is watched once every property is set.
    bool _building = false;
    WatchSubscription _watch;
    /// Changes not read yet; one read runs at a time, and a read of a dropped watch is ignored.
    ChatChanges _pending;
    bool _reading = false;
    quint64 _round = 0;
};
