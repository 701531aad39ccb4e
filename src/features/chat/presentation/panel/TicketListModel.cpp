/*
 * Holds the ticket rows and answers views by role, mixing stored fields with texts made for
 * display. A new list replaces the rows first, then the flags, and only then are the signals sent,
 * so listeners read the finished state. The open ticket and the closed notice are not cached but
 * searched for in the rows on each call, which makes the order of the rows decide which ticket
 * wins.
 */
#include "features/chat/presentation/panel/TicketListModel.h"

#include "features/chat/presentation/common/FeedTexts.h"

namespace {

bool isClosed(const LocalTicket &ticket)
{
    return ticket.status == QLatin1String("closed");
}

} // namespace

TicketListModel::TicketListModel(QObject *parent)
    : KeyedListModel(parent)
    , _closed(new QSortFilterProxyModel(this))
{
    // The proxy reads ClosedRole as text: a bool becomes "true" or "false", and only rows whose
    // text contains "true" pass the filter.
    _closed->setSourceModel(this);
    _closed->setFilterRole(ClosedRole);
    _closed->setFilterFixedString(QStringLiteral("true"));
}

int TicketListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(_rows.size());
}

QVariant TicketListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(_rows.size()))
        return {};
    const LocalTicket &ticket = _rows[size_t(index.row())];
    switch (role) {
    case IdRole:
        return ticket.id;
    case NumberRole:
        return ticket.number;
    case StatusRole:
        return ticket.status;
    case SubjectRole:
        return ticket.subject.value_or(QString());
    case ResolutionRole:
        return ticket.resolution.value_or(QString());
    case LastMessageAtRole:
        return ticket.lastMessageAt;
    case ClosedRole:
        return isClosed(ticket);
    case TitleRole:
        return FeedTexts::ticketTitle(ticket.number, ticket.subject);
    case ResolutionTextRole:
        // The fallback text stands in only for a resolution that is absent; one that is present
        // but empty is returned as it is.
        return ticket.resolution.value_or(QStringLiteral("Закрыто без описания решения"));
    case DateTextRole:
        return ticket.lastMessageAt.toLocalTime().toString(QStringLiteral("dd.MM.yyyy"));
    default:
        return {};
    }
}

QHash<int, QByteArray> TicketListModel::roleNames() const
{
    return {{IdRole, "ticketId"},
            {NumberRole, "number"},
            {StatusRole, "status"},
            {SubjectRole, "subject"},
            {ResolutionRole, "resolution"},
            {LastMessageAtRole, "lastMessageAt"},
            {ClosedRole, "closed"},
            {TitleRole, "title"},
            {ResolutionTextRole, "resolutionText"},
            {DateTextRole, "dateText"}};
}

void TicketListModel::setTickets(std::vector<LocalTicket> tickets)
{
    applyRows(
        _rows, std::move(tickets), [](const LocalTicket &t) { return t.id; },
        [](const LocalTicket &a, const LocalTicket &b) { return a == b; });
    _loaded = true;
    _failed = false;
    emit changed();
    // Announces only a change of the open ticket's id. The remembered id starts empty, so a first
    // list without an open ticket sends no signal, while a list whose open ticket closes sends the
    // empty id.
    if (const QString open = openTicketId(); open != _announcedOpen) {
        _announcedOpen = open;
        emit openTicketChanged(open);
    }
}

void TicketListModel::setFailed()
{
    // The rows and the loaded flag stay untouched, so a failure before the first list leaves
    // loaded false.
    _failed = true;
    emit changed();
}

// The pointer leads into the stored rows, so it must not be kept across a call to setTickets.
const LocalTicket *TicketListModel::openTicket() const
{
    for (const LocalTicket &ticket : _rows) {
        if (!isClosed(ticket))
            return &ticket;
    }
    return nullptr;
}

const LocalTicket *TicketListModel::closedToAnnounce() const
{
    // One open ticket anywhere in the list suppresses the notice, even when a closed ticket stands
    // before it.
    if (openTicket())
        return nullptr;
    for (const LocalTicket &ticket : _rows) {
        if (isClosed(ticket))
            return &ticket;
    }
    return nullptr;
}

QString TicketListModel::openTicketId() const
{
    const LocalTicket *ticket = openTicket();
    return ticket ? ticket->id : QString();
}

QString TicketListModel::closedNotice() const
{
    const LocalTicket *ticket = closedToAnnounce();
    return ticket ? FeedTexts::closedTicketNotice(ticket->number, ticket->resolution) : QString();
}
