/*
 * Makes each column of the patch present, so fields that are empty in the row are written as NULL
 * and overwrite what was stored. To change only some columns, start from an empty patch.
 */
#include "features/chat/domain/LocalMessage.h"

MessagePatch MessagePatch::fromRow(const LocalMessage &row)
{
    MessagePatch c;
    c.id = row.id;
    c.clientMessageId = row.clientMessageId;
    c.ticketId = row.ticketId;
    c.ticketNumber = row.ticketNumber;
    c.authorKind = row.authorKind;
    c.authorName = row.authorName;
    c.body = row.body;
    c.systemType = row.systemType;
    c.serverSeq = row.serverSeq;
    c.status = row.status;
    c.error = row.error;
    c.createdAt = row.createdAt;
    c.editedAt = row.editedAt;
    c.deleted = row.deleted;
    c.quickCode = row.quickCode;
    return c;
}
