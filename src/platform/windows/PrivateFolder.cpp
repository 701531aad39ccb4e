#include "platform/PrivateFolder.h"

#include <QDir>
#include <QFileInfo>

// The temporary folder of a Windows account lies in its own profile, which other accounts cannot
// enter; a folder there needs no further owner check.
namespace PrivateFolder {

QString temporaryRoot()
{
    return QDir::tempPath();
}

QString instanceRoot()
{
    return QDir::tempPath();
}

bool claim(const QString &path)
{
    if (!QDir().mkpath(path))
        return false;
    const QFileInfo info(path);
    return info.isDir() && !info.isSymLink();
}

} // namespace PrivateFolder
