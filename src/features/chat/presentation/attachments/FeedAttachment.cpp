/*
 * Flattens a stored attachment row into the value a tile shows, with absent optionals replaced and
 * display texts worked out once, at conversion.
 */
#include "features/chat/presentation/attachments/FeedAttachment.h"

#include "features/chat/presentation/attachments/AttachmentTexts.h"
#include "features/chat/presentation/common/SpokenTexts.h"

FeedAttachment FeedAttachment::of(const LocalAttachment &row)
{
    FeedAttachment shown;
    shown.id = row.id;
    shown.messageId = row.messageId;
    shown.name = row.name;
    shown.kind = row.kind;
    // Set before the tile and the spoken text, which both take the status as this name.
    shown.status = attachmentStatusName(row.status);
    shown.progress = int(row.progress);
    shown.bytes = row.bytes;
    shown.hasPreview = row.hasPreview;
    shown.localPath = row.localPath.value_or(QString());
    shown.localUrl = row.localPath ? QUrl::fromLocalFile(*row.localPath) : QUrl();
    shown.tile = AttachmentTexts::tileKind(row.id, row.kind, shown.status);
    // Also feeds the spoken text below: 1536 bytes are 1.5 KiB, rounded to "2 КБ".
    shown.sizeText = AttachmentTexts::sizeText(row.bytes);
    shown.lengthText = AttachmentTexts::lengthText(row.duration);
    shown.spokenText =
        SpokenTexts::attachment(row.kind, row.name, shown.sizeText, shown.status, shown.progress);
    return shown;
}
