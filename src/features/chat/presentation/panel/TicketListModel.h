#pragma once

#include "features/chat/domain/LocalTicket.h"
#include "features/chat/presentation/common/KeyedListModel.h"

#include <QSortFilterProxyModel>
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
    QML_UNCREATABLE("owned by the chat screen's controller")

    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
    Q_PROPERTY(QString openTicketId READ openTicketId NOTIFY changed)
    Q_PROPERTY(QString closedNotice READ closedNotice NOTIFY changed)
    /// The store's ticket query failed; the list shows what it had before.
    Q_PROPERTY(bool failed READ failed NOTIFY changed)
    /// The closed tickets alone, in the same order (the history list).
    Q_PROPERTY(QSortFilterProxyModel *closedTickets READ closedTickets CONSTANT)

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
        TitleRole,
        ResolutionTextRole,
        DateTextRole,
    };

    explicit TicketListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    /// Takes the latest list from the store.
    void setTickets(std::vector<LocalTicket> tickets);

    /// The query failed (cleared by the next list).
    void setFailed();

    bool loaded() const { return _loaded; }
    bool failed() const { return _failed; }
    QSortFilterProxyModel *closedTickets() const { return _closed; }
    const std::vector<LocalTicket> &tickets() const { return _rows; }
    /// The first ticket whose status is not "closed".
    const LocalTicket *openTicket() const;
    /// With no open ticket, the first closed one.
    const LocalTicket *closedToAnnounce() const;
    QString openTicketId() const;
    QString closedNotice() const;

signals:
    void changed();
    /// Another ticket is open now ("" for none), which the push connection follows. Not before
    /// the first list: until then "no open ticket" is not known.
    void openTicketChanged(const QString &ticketId);

private:
    std::vector<LocalTicket> _rows;
    /// The open ticket last announced.
    QString _announcedOpen;
    bool _loaded = false;
    bool _failed = false;
    QSortFilterProxyModel *_closed;
};
