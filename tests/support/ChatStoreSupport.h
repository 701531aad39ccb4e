#pragma once

#include "features/chat/store/ChatDatabase.h"
#include "support/StoreJobs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFuture>
#include <QStandardPaths>
#include <QTest>

namespace ChatStoreSupport {

/// Blocks until the worker has answered; the worker never needs this thread to get there.
template <typename T> T wait(QFuture<T> future)
{
    if constexpr (std::is_void_v<T>)
        future.waitForFinished();
    else
        return future.result();
}

/// Lets every job issued so far finish and hands out every result the watchers were sent.
inline void settle(ChatDatabase &db)
{
    wait(jobs(db).hasMessage(QStringLiteral("-")));
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

/// A fresh file name in the test's private Documents folder.
inline QString freshPath(const QString &name)
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QDir().mkpath(dir);
    const QString path = QDir(dir).filePath(name);
    for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        QFile::remove(path + suffix);
    return path;
}

inline QDateTime at(const char *iso)
{
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODateWithMs);
}

/// A server message as the sync stores it: every column present but `error` and `quick_code`.
inline MessagePatch serverMessage(const QString &id, std::optional<qint64> seq,
                                  const char *authorKind = "support")
{
    MessagePatch m;
    m.id = id;
    m.clientMessageId = std::nullopt;
    m.ticketId = QStringLiteral("t1");
    m.ticketNumber = qint64(7);
    m.authorKind = QString::fromLatin1(authorKind);
    m.authorName = std::nullopt;
    m.body = QStringLiteral("text of ") + id;
    m.systemType = std::nullopt;
    m.serverSeq = seq;
    m.status = MessageStatus::delivered;
    m.createdAt = at("2024-03-01T10:00:00");
    m.editedAt = std::nullopt;
    m.deleted = false;
    return m;
}

/// An outgoing message as the cashier's send writes it.
inline MessagePatch localMessage(const QString &clientId, const QDateTime &createdAt,
                                 MessageStatus status = MessageStatus::queued)
{
    MessagePatch m;
    m.id = QStringLiteral("local:") + clientId;
    m.clientMessageId = clientId;
    m.authorKind = QStringLiteral("terminal");
    m.body = QStringLiteral("hello");
    m.status = status;
    m.createdAt = createdAt;
    return m;
}

inline AttachmentPatch attachment(const QString &id, const QString &messageId)
{
    AttachmentPatch a;
    a.id = id;
    a.messageId = messageId;
    a.name = QStringLiteral("photo.png");
    a.mime = QStringLiteral("image/png");
    a.bytes = qint64(1024);
    a.kind = QStringLiteral("image");
    a.status = AttachmentStatus::ready;
    return a;
}

inline QStringList ids(const std::vector<LocalMessage> &rows)
{
    QStringList out;
    for (const auto &row : rows)
        out << row.id;
    return out;
}

} // namespace ChatStoreSupport

// Readable failures in QCOMPARE.
namespace QTest {
template <> inline char *toString(const MessageStatus &status)
{
    return QTest::toString(messageStatusName(status));
}
template <> inline char *toString(const AttachmentStatus &status)
{
    return QTest::toString(attachmentStatusName(status));
}
template <> inline char *toString(const LocalMessage &m)
{
    return QTest::toString(
        QStringLiteral("%1 [%2] seq %3 body %4 error %5 created %6")
            .arg(m.id, messageStatusName(m.status))
            .arg(m.serverSeq ? QString::number(*m.serverSeq) : "-")
            .arg(m.body.value_or("-"), m.error.value_or("-"), m.createdAt.toString(Qt::ISODate)));
}
} // namespace QTest
