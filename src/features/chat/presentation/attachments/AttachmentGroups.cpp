/*
 * Groups a flat attachment list in one pass; the first attachment of a message creates its key.
 */
#include "features/chat/presentation/attachments/AttachmentGroups.h"

AttachmentGroups groupAttachments(const std::vector<LocalAttachment> &attachments)
{
    AttachmentGroups groups;
    for (const LocalAttachment &attachment : attachments)
        groups[attachment.messageId].push_back(attachment);
    return groups;
}
