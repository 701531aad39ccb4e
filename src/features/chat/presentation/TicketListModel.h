#pragma once

#include "features/chat/domain/LocalTicket.h"
#include "features/chat/presentation/KeyedListModel.h"

#include <QtQml/qqmlregistration.h>
#include <optional>
#include <vector>

/// The terminal's tickets, latest activity first, with what the chat screen derives from them:
/// the open ticket (the first one not "closed") and, when there is none, the closed one to
/// announce under the feed.
class TicketListModel : public KeyedListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by ChatController")

    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
    Q_PROPERTY(QString openTicketId READ openTicketId NOTIFY changed)
    Q_PROPERTY(QString closedNotice READ closedNotice NOTIFY changed)

public:
    enum Role
    {
        IdRole = Qt::UserRole + 1,
        NumberRole,
        StatusRole,
        SubjectRole,
        ResolutionRole,
        LastMessageAtRole,
        ClosedRole,
    };

    explicit TicketListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    /// Takes the latest list from the store.
    void setTickets(std::vector<LocalTicket> tickets);

    bool loaded() const { return _loaded; }
    const std::vector<LocalTicket> &tickets() const { return _rows; }
    /// The first ticket whose status is not "closed".
    const LocalTicket *openTicket() const;
    /// With no open ticket, the first closed one.
    const LocalTicket *closedToAnnounce() const;
    QString openTicketId() const;
    QString closedNotice() const;

signals:
    void changed();

private:
    std::vector<LocalTicket> _rows;
    bool _loaded = false;
};
