#pragma once

#include "features/chat/store/ChatDatabase.h"
#include "features/chat/store/MessageRows.h"
#include "features/chat/store/TicketRows.h"

#include <QDateTime>
#include <functional>

namespace BenchSupport {

/// Stores one open ticket holding `count` read messages a minute apart, the last one now: every
/// `terminalEvery`-th written by the terminal, the others by support, each body `body` with the
/// message's index. `extra`, when given, adds to each message in the same transaction (a file).
inline void
storeConversation(ChatDatabase &db, int count, const QString &body, int terminalEvery,
                  const std::function<void(ChatStore &, const MessagePatch &, int)> &extra = {})
{
    const QDateTime start = QDateTime::currentDateTime().addSecs(-60 * qint64(count));
    db.transaction([&](ChatStore &store) {
          TicketPatch ticket;
          ticket.id = QStringLiteral("t1");
          ticket.number = 1;
          ticket.status = QStringLiteral("open");
          ticket.openedAt = start;
          ticket.lastMessageAt = start.addSecs(60 * qint64(count));
          TicketRows::upsert(store, ticket);
          for (int i = 0; i < count; ++i) {
              MessagePatch m;
              m.id = QStringLiteral("m%1").arg(i);
              m.ticketId = QStringLiteral("t1");
              m.authorKind =
                  i % terminalEvery == 0 ? QStringLiteral("terminal") : QStringLiteral("support");
              m.authorName = QStringLiteral("Ирина");
              m.body = body.arg(i);
              m.serverSeq = i + 1;
              m.status = MessageStatus::read;
              m.createdAt = start.addSecs(60 * qint64(i));
              MessageRows::insert(store, m);
              if (extra)
                  extra(store, m, i);
          }
      }).waitForFinished();
}

} // namespace BenchSupport
