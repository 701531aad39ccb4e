#pragma once

#include <QCoroTask>
#include <QObject>
#include <QtQml/qqmlregistration.h>

class MessageFeedModel;
Q_MOC_INCLUDE("features/chat/presentation/feed/MessageFeedModel.h")

/// The ticket page's controller: the feed of that ticket's stored messages, and the request for
/// the server's copy of them, `loading` while it runs and `failed` when the last one raised. What
/// the request receives goes to the store, which the feed follows, so stored messages show before
/// it ends and a failure leaves them on screen. A long thread pages back through what is stored
/// like the chat's feed.
class TicketThreadController : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QString ticketId READ ticketId WRITE setTicketId NOTIFY ticketIdChanged)
    Q_PROPERTY(MessageFeedModel *feed READ feed CONSTANT)
    Q_PROPERTY(bool loading READ loading NOTIFY flagsChanged)
    Q_PROPERTY(bool failed READ failed NOTIFY flagsChanged)

public:
    explicit TicketThreadController(QObject *parent = nullptr);

    QString ticketId() const { return _ticketId; }
    /// Setting the ticket shows its messages and starts its first load.
    void setTicketId(const QString &id);
    Q_SIGNAL void ticketIdChanged();

    MessageFeedModel *feed() const { return _feed; }

    bool loading() const { return _loading; }
    bool failed() const { return _failed; }
    Q_SIGNAL void flagsChanged();

    /// Runs the request again ("Загрузить снова").
    Q_INVOKABLE void load();
    /// The thread scrolled; `distanceToOldestEnd` is how far its view is from the oldest entry.
    /// Near that end the feed shows more of the stored thread, as the chat's own feed does.
    Q_INVOKABLE void scrolled(double distanceToOldestEnd);

private:
    QCoro::Task<> run(QString ticketId);

    MessageFeedModel *_feed;
    QString _ticketId;
    bool _loading = true;
    bool _failed = false;
};
