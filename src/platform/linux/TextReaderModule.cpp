#include "platform/TextReader.h"

#include <QFileInfo>
#include <dlfcn.h>

namespace TextReader {

QString moduleFolder()
{
    // The module is installed beside the application's library, wherever that was put.
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&TextReader::moduleFolder), &info) && info.dli_fname)
        return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
    return {};
}

QString dataFolder()
{
    return {};
}

} // namespace TextReader
