#include "platform/TextReader.h"

#include <QCoreApplication>
#include <QDir>

namespace TextReader {

QString moduleFolder()
{
    // Every library of the program sits beside the executable.
    return QCoreApplication::applicationDirPath();
}

QString dataFolder()
{
    // Installed beside the program: Windows has no system copy to share.
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("tessdata"));
}

} // namespace TextReader
