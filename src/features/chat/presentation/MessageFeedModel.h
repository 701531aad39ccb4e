#pragma once

#include "features/chat/domain/ChatEntry.h"
#include "features/chat/presentation/AttachmentGroups.h"
#include "features/chat/presentation/KeyedListModel.h"

#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <vector>

class ChatController;

/// The feed's entries, newest first (index 0 sits at the bottom of the reversed list view), over
/// the controller's messages filtered by ticket: the messages of `ticketId` and, with
/// `includeUnticketed`, those without a ticket. Every change of the messages or their attachments
/// is applied row by row, so the view keeps its items and its scroll position.
class MessageFeedModel : public KeyedListModel
{
    Q_OBJECT
    QML_ELEMENT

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

    explicit MessageFeedModel(QObject *parent = nullptr);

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
    void show(const std::vector<LocalMessage> &messages, const AttachmentGroups &attachments);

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

    void reload();
    bool visible(const LocalMessage &message) const;

    QPointer<ChatController> _controller;
    QString _ticketId;
    bool _includeUnticketed = true;
    std::vector<Row> _rows;
};
