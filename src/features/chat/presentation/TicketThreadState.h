#pragma once

#include <QCoroTask>
#include <QObject>
#include <QtQml/qqmlregistration.h>

/// The ticket page's request for its messages: `loading` while it runs, `failed` when the last one
/// raised. What it receives goes to the store, which the page's feed follows, so stored messages
/// show before it ends and a failure leaves them on screen.
class TicketThreadState : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QString ticketId READ ticketId WRITE setTicketId NOTIFY ticketIdChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY flagsChanged)
    Q_PROPERTY(bool failed READ failed NOTIFY flagsChanged)

public:
    explicit TicketThreadState(QObject *parent = nullptr);

    QString ticketId() const { return _ticketId; }
    /// Setting the ticket starts its first load.
    void setTicketId(const QString &id);
    bool loading() const { return _loading; }
    bool failed() const { return _failed; }

    /// Runs the request again ("Загрузить снова").
    Q_INVOKABLE void load();

signals:
    void ticketIdChanged();
    void flagsChanged();

private:
    QCoro::Task<> run(QString ticketId);

    QString _ticketId;
    bool _loading = true;
    bool _failed = false;
};
