#include "platform/PrivateFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace PrivateFolder {

QString temporaryRoot()
{
    const QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    if (!cache.isEmpty())
        return cache;
    const QString home = qEnvironmentVariable("HOME", QDir::homePath());
    return QDir(home).filePath(QStringLiteral(".cache"));
}

QString instanceRoot()
{
    // The runtime folder is made for the session by the system, owner only; without one (a
    // session started outside a login manager) the lock goes under the cache, never to /tmp.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && claim(runtime))
        return runtime;
    return QDir(temporaryRoot()).filePath(QStringLiteral("kestrava-help-instance"));
}

bool claim(const QString &path)
{
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath()))
        return false;
    const QByteArray native = QFile::encodeName(info.absoluteFilePath());
    // Made private from its first moment, so nothing can be read from it in between.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat status;
    if (::lstat(native.constData(), &status) != 0)
        return false;
    if (!S_ISDIR(status.st_mode) || status.st_uid != ::geteuid())
        return false;
    if ((status.st_mode & 077) != 0 && ::chmod(native.constData(), 0700) != 0)
        return false;
    return true;
}

} // namespace PrivateFolder
