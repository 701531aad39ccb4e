/*
 * Hands out one fixed folder under the account's temporary root, emptying it on first successful
 * use and registering the same emptying as an exit step.
 */
#include "features/chat/presentation/attachments/PictureCache.h"

#include "core/ExitSteps.h"
#include "platform/PrivateFolder.h"

#include <QDir>
#include <QFile>

namespace {

QString path()
{
    return QDir(PrivateFolder::temporaryRoot()).filePath(QStringLiteral("kestrava-help-pictures"));
}

} // namespace

namespace PictureCache {

QString folder()
{
    static bool swept = false;
    const QString dir = path();
    if (!PrivateFolder::claim(dir))
        return {};
    // Reached only after a successful claim, so a failed first call leaves the sweep to a later
    // one.
    if (!swept) {
        // One copy runs per account, so whatever is here is an earlier run's.
        swept = true;
        clear();
        ExitSteps::add(&clear);
    }
    return dir;
}

void clear()
{
    const QDir dir(path());
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names)
        QFile::remove(dir.filePath(name));
}

} // namespace PictureCache
