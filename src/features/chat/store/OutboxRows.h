#pragma once

#include "features/chat/domain/LocalAttachment.h"
#include "features/chat/domain/LocalMessage.h"

#include <QStringList>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

class ChatStore;

/// The store's side of the outbox loop, run on the database worker inside a `ChatDatabase` job.
///
/// A message whose files are still being prepared carries a staging mark (a `sync_state` entry
/// "staging:{id}" holding the paths of its files as a JSON array): the loop skips it, so its text
/// never goes out without its files, and after a crash the mark says which files to prepare
/// again.
namespace OutboxRows {

/// Where a delivery round stands: the send time and insertion order of the last message it took.
struct Position
{
    qint64 createdAt = std::numeric_limits<qint64>::min();
    qint64 order = 0;
};

/// A message taken for delivery, and where the round stands after it.
struct Claimed
{
    LocalMessage message;
    Position position;
    /// Its attachments, in row order: the files to upload.
    std::vector<LocalAttachment> attachments;
};

/// Stores a new outgoing message; with `files`, marked as staging until `finishStaging`.
void insertOutgoing(ChatStore &store, const MessagePatch &row, const QStringList &files);
/// Stores the message's staged files and removes its staging mark, in one transaction; with a
/// failure text the message is marked `failed` with it instead of going out.
void finishStaging(ChatStore &store, const QString &messageId,
                   const std::vector<AttachmentPatch> &files,
                   const std::optional<QString> &failure);
/// Messages whose staging was cut off (by the end of an earlier run), with their files' paths.
std::vector<std::pair<QString, QStringList>> interruptedStaging(ChatStore &store);
/// Every file the store still needs on disk: the attachment rows' local files, the files named by
/// staging marks and the files of the composer's saved draft ("composer_draft": {"text": …,
/// "files": [paths]}). An unreadable mark or draft names nothing.
QStringList filesInUse(ChatStore &store);
/// The attachments of message `messageId` whose local copy is one of `paths` let go of it; answers
/// the paths they held.
QStringList forgetCopies(ChatStore &store, const QString &messageId, const QStringList &paths);
/// Messages delivered with a local file still named on one of their attachments (a run ended
/// between delivering them and letting go of their copies).
QStringList messagesHoldingDeliveredCopies(ChatStore &store);
/// Rows that an earlier run left mid-delivery go back to waiting: `sending` messages become
/// `queued`, `uploading` attachments `pending`. Yields the messages changed.
int requeueInterrupted(ChatStore &store);
/// How many of the cashier's messages are still to go out: queued, on their way, or failed.
int waitingToSendCount(ChatStore &store);
/// Takes the next deliverable message after `after` (`queued` or `failed`, not staging; oldest
/// send time first, then insertion order) and marks it `sending`, in one step, so that no other
/// round can take it too. None when nothing waits after `after`.
std::optional<Claimed> claimNext(ChatStore &store, const Position &after = {});

} // namespace OutboxRows
