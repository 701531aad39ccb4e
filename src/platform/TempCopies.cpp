#include "platform/TempCopies.h"

#include "platform/PrivateFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <mutex>

namespace {

/// Chosen once per run: the folder under the account's own root, or, when that cannot be had, a
/// fresh folder of a unique name that this run made itself.
QString chosenFolder()
{
    static std::mutex mutex;
    static QString chosen;
    std::lock_guard lock(mutex);
    // Checked at every use: the folder may have been removed meanwhile, and its name taken.
    if (!chosen.isEmpty() && PrivateFolder::claim(chosen))
        return chosen;
    const QString preferred =
        QDir(PrivateFolder::temporaryRoot()).filePath(QStringLiteral("kestrava-help"));
    if (PrivateFolder::claim(preferred)) {
        chosen = preferred;
        return chosen;
    }
    QTemporaryDir fresh(QDir(QDir::tempPath()).filePath(QStringLiteral("kestrava-help-XXXXXX")));
    fresh.setAutoRemove(false);
    if (fresh.isValid() && PrivateFolder::claim(fresh.path())) {
        chosen = fresh.path();
        return chosen;
    }
    // Nothing of ours could be made: writes there fail, which their callers report.
    return preferred;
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
    return chosenFolder();
}

bool isOurs(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QString ours = QFileInfo(chosenFolder()).canonicalFilePath();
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
