#pragma once

#include "features/chat/domain/LocalAttachment.h"

#include <QHash>
#include <QString>
#include <vector>

/// Attachments by message id, each list in the store's row order; a message without attachments
/// has no key.
using AttachmentGroups = QHash<QString, std::vector<LocalAttachment>>;

AttachmentGroups groupAttachments(const std::vector<LocalAttachment> &attachments);
