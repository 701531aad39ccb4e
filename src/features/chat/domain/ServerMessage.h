#pragma once

#include "features/chat/domain/LocalAttachment.h"
#include "features/chat/domain/LocalMessage.h"

#include <vector>

/// A server message decoded and checked: its row (every column but `error` and `quick_code`) and
/// its attachments (without `message_id` and `local_path`, which the saver decides).
struct ServerMessage
{
    QString id;
    bool deleted = false;
    MessagePatch row;
    std::vector<AttachmentPatch> attachments;
};
