#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

/// What "Отправить диагностику в поддержку" sends: the diagnostics text as it is copied, and the
/// newest part of the log, both with their secrets masked, as two files of one message.
struct DiagnosticsReport
{
    /// The newest part of the log sent at most, in bytes.
    static constexpr qint64 logLimit = 2 * 1024 * 1024;

    /// "diagnostics-2027-01-04T09-30-00.txt".
    QString diagnosticsName;
    QString diagnosticsText;
    /// The log's own file name; empty when there is no log to send.
    QString logName;
    QString logText;
    /// The log was longer than what is sent: its older lines are left out.
    bool logCut = false;

    /// Reads the newest `limit` bytes of the log at `logPath` (from its first whole line on) and
    /// masks both texts. A log that cannot be read is left out. Blocking: run it on a worker.
    static DiagnosticsReport build(const QString &diagnosticsText,
                                   const std::optional<QString> &logPath, const QDateTime &now,
                                   qint64 limit = logLimit);

    /// Writes both files into `folder` (names claimed atomically; a name taken already fails, so
    /// that a report still waiting to go is never overwritten) and answers their paths.
    /// Throws `AppException` with a cashier's text when a file cannot be written; nothing is left
    /// behind then. Blocking: run it on a worker.
    QStringList write(const QString &folder) const;
};
