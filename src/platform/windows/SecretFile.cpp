#include "platform/SecretFile.h"

#include "platform/windows/win32/OwnerOnlyFile.h"

#include <QDir>
#include <stdexcept>

namespace platform {

void writeSecretFile(const QString &path, const QByteArray &bytes)
{
    // ProgramData lets every local account read what is created in it; the file gets an access
    // list of its own when it is created, not after.
    const std::string failure = kestrava::win32::writeOwnerOnlyFile(
        QDir::toNativeSeparators(path).toStdWString(),
        std::string_view(bytes.constData(), size_t(bytes.size())));
    if (!failure.empty())
        throw std::runtime_error(failure);
}

} // namespace platform
