/*
 * Every column is set, so a write from this patch covers the whole row: an empty optional becomes
 * a present NULL and not a column left alone.
 */
#include "features/chat/domain/LocalAttachment.h"

AttachmentPatch AttachmentPatch::fromRow(const LocalAttachment &row)
{
    AttachmentPatch c;
    c.id = row.id;
    c.messageId = row.messageId;
    c.uploadId = row.uploadId;
    c.name = row.name;
    c.mime = row.mime;
    c.bytes = row.bytes;
    c.kind = row.kind;
    c.localPath = row.localPath;
    c.width = row.width;
    c.height = row.height;
    c.duration = row.duration;
    c.hasPreview = row.hasPreview;
    c.status = row.status;
    c.progress = row.progress;
    return c;
}
