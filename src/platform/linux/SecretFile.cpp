#include "platform/SecretFile.h"

#include <QSaveFile>
#include <stdexcept>

namespace platform {

void writeSecretFile(const QString &path, const QByteArray &bytes)
{
    // Written beside the target and renamed over it, so a crash leaves the old file or the new
    // one, never half of one.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error(file.errorString().toStdString());
    // Set before any byte is written: other local accounts must not read the secret.
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw std::runtime_error("права файла не устанавливаются");
    if (file.write(bytes) != bytes.size())
        throw std::runtime_error(file.errorString().toStdString());
    if (!file.commit())
        throw std::runtime_error(file.errorString().toStdString());
}

} // namespace platform
