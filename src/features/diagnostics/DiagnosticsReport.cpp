/*
 * Builds the support report in memory and later writes it out as one or two files. build() reads
 * the end of the log and masks both texts, so the preview and the files share the same masked
 * content. write() creates the files all or none: a failure removes those it made and passes the
 * exception on. An empty logName is the sign, from one step to the other, that there is no log.
 */
#include "features/diagnostics/DiagnosticsReport.h"

#include "core/AppException.h"
#include "features/diagnostics/SecretMask.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

struct LogTail
{
    QString text;
    bool cut = false;
};

std::optional<LogTail> readTail(const QString &path, qint64 limit)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const qint64 size = file.size();
    LogTail tail;
    // With a size of 100 and a limit of 40, reading starts at byte 60. A file of exactly the limit
    // is read whole and not marked as cut.
    if (size > limit) {
        tail.cut = true;
        file.seek(size - limit);
    }
    // Bounded again here, since the log may grow after its size was taken.
    QByteArray bytes = file.read(limit);
    if (tail.cut) {
        // From the first whole line on: a cut line could be half of a character, or half of a
        // secret that masking would then not know.
        const qsizetype lineEnd = bytes.indexOf('\n');
        // If the tail has no newline, nothing of it is kept; the result is then an empty text
        // still marked as cut, not a missing log.
        bytes = lineEnd < 0 ? QByteArray() : bytes.mid(lineEnd + 1);
    }
    tail.text = QString::fromUtf8(bytes);
    return tail;
}

[[noreturn]] void notWritten(const QFile &file)
{
    throw AppException(AppErrorKind::unknown, QStringLiteral("Не удалось подготовить диагностику"),
                       std::nullopt, std::nullopt,
                       {{"file", QFileInfo(file.fileName()).fileName().toStdString()},
                        {"reason", file.errorString().toStdString()}});
}

} // namespace

DiagnosticsReport DiagnosticsReport::build(const QString &diagnosticsText,
                                           const std::optional<QString> &logPath,
                                           const QDateTime &now, qint64 limit)
{
    DiagnosticsReport report;
    // Nineteen characters end at the seconds, which drops any zone suffix. Colons are not allowed
    // in Windows file names, so 09:30:00 becomes 09-30-00.
    QString stamp = now.toString(Qt::ISODate).left(19);
    stamp.replace(QLatin1Char(':'), QLatin1Char('-'));
    report.diagnosticsName = QStringLiteral("diagnostics-%1.txt").arg(stamp);
    report.diagnosticsText = maskSecrets(diagnosticsText);
    if (logPath) {
        if (const std::optional<LogTail> tail = readTail(*logPath, limit)) {
            report.logName = QFileInfo(*logPath).fileName();
            report.logText = maskSecrets(tail->text);
            report.logCut = tail->cut;
        }
    }
    return report;
}

QStringList DiagnosticsReport::write(const QString &folder) const
{
    const QDir dir(folder);
    QList<std::pair<QString, QByteArray>> files{{diagnosticsName, diagnosticsText.toUtf8()}};
    if (!logName.isEmpty())
        files.append({logName, logText.toUtf8()});
    QStringList written;
    try {
        for (const auto &[name, bytes] : files) {
            QFile file(dir.filePath(name));
            // The log keeps the same name in every report, so an earlier copy still in the folder
            // stops a new report here, with a message of its own.
            if (file.exists())
                throw AppException(AppErrorKind::unknown,
                                   QStringLiteral("Прошлая диагностика ещё ждёт отправки"),
                                   std::nullopt, std::nullopt, {{"file", name.toStdString()}});
            // NewOnly makes the open fail if the file appeared after the check above, so nothing
            // is overwritten.
            if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
                notWritten(file);
            // Listed only once created by this call, so the cleanup below cannot remove a file of
            // an earlier report.
            written << file.fileName();
            // The flush brings out errors, such as a full disk, that buffered writing would
            // otherwise hide until the file closes.
            if (file.write(bytes) != bytes.size() || !file.flush())
                notWritten(file);
        }
    } catch (...) {
        for (const QString &path : written)
            QFile::remove(path);
        throw;
    }
    return written;
}
