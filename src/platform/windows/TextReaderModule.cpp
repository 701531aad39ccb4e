#include "platform/TextReader.h"

#include <QCoreApplication>

namespace TextReader {

QString moduleFolder()
{
    // Every library of the program sits beside the executable.
    return QCoreApplication::applicationDirPath();
}

} // namespace TextReader
