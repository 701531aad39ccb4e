/*
 * Carries all seven columns over; an empty `subject` or `resolution` is written as NULL, not
 * skipped.
 */
#include "features/chat/domain/LocalTicket.h"

TicketPatch TicketPatch::fromRow(const LocalTicket &row)
{
    TicketPatch c;
    c.id = row.id;
    c.number = row.number;
    c.status = row.status;
    c.subject = row.subject;
    c.resolution = row.resolution;
    c.openedAt = row.openedAt;
    c.lastMessageAt = row.lastMessageAt;
    return c;
}
