#include "platform/TempCopies.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace {

QString folderPath()
{
    return QDir(QDir::tempPath()).filePath(QStringLiteral("kestrava-help"));
}

/// The spellings a path may be stored under: as written (absolute, cleaned) and resolved.
void addForms(QSet<QString> &forms, const QString &path)
{
    const QFileInfo info(path);
    forms.insert(QDir::cleanPath(info.absoluteFilePath()));
    const QString canonical = info.canonicalFilePath();
    if (!canonical.isEmpty())
        forms.insert(canonical);
}

} // namespace

namespace TempCopies {

QString folder()
{
    const QString path = folderPath();
    if (!QFileInfo(path).isDir() && QDir().mkpath(path)) {
        // Screenshots of the till can show customers' data: not for other local accounts.
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                        QFileDevice::ExeOwner);
    }
    return path;
}

bool isOurs(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QString ours = QFileInfo(folderPath()).canonicalFilePath();
    if (ours.isEmpty())
        return false;
    // The file's own folder, resolved, so "kestrava-help/../x" or a link elsewhere is not ours.
    const QFileInfo info(path);
    return QFileInfo(info.absolutePath()).canonicalFilePath() == ours && !info.isSymLink() &&
           !info.fileName().isEmpty();
}

bool release(const QString &path)
{
    return isOurs(path) && QFile::remove(path);
}

QStringList sweep(const QString &dir, const QStringList &keep, std::chrono::seconds minAge,
                  const QDateTime &now)
{
    QSet<QString> kept;
    for (const QString &path : keep)
        addForms(kept, path);
    QStringList removed;
    const QFileInfoList entries =
        QDir(dir).entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        if (kept.contains(QDir::cleanPath(entry.absoluteFilePath())) ||
            kept.contains(entry.canonicalFilePath()))
            continue;
        if (entry.lastModified().secsTo(now) < qint64(minAge.count()))
            continue;
        if (QFile::remove(entry.absoluteFilePath()))
            removed << entry.absoluteFilePath();
    }
    return removed;
}

} // namespace TempCopies
