#pragma once

#include "features/chat/domain/LocalAttachment.h"

#include <QCoroTask>
#include <QPointer>
#include <QStringList>
#include <vector>

class ChatDatabase;

/// The client's own copies of the files a message takes along (pasted screenshots, staged
/// files), and when they may go: never while a stored row, a staging mark or the saved draft
/// still names one. The waits take the store by a guarded pointer, so a store closed meanwhile
/// raises instead of being used.
namespace OutboxCopies {

/// The client's own copies among `paths`.
QStringList ours(const QStringList &paths);
/// The local files the rows name.
QStringList localPaths(const std::vector<LocalAttachment> &rows);
/// Removes those of `paths` that are the client's own copies and that `inUse` does not name;
/// answers how many went.
int releaseUnneeded(const QStringList &paths, const QStringList &inUse);
/// Removes those of `paths` that are the client's own copies and that nothing stored names;
/// answers how many went.
QCoro::Task<int> releaseUnneeded(QPointer<ChatDatabase> database, QStringList paths);
/// The delivered message's rows let go of the client's own copies, which are then removed: the
/// feed shows the server's picture from then on. Answers how many files went.
QCoro::Task<int> releaseOf(QPointer<ChatDatabase> database, QString messageId);
/// What a run ended between delivering and letting go left behind, and copies nothing names
/// that are older than a moment; answers how many files went.
QCoro::Task<int> clearStale(QPointer<ChatDatabase> database);

} // namespace OutboxCopies
