#include "platform/SingleInstance.h"

#include <QCryptographicHash>

// Named pipes live in one flat namespace: the folder's hash keeps users apart.
QString SingleInstance::serverName(const QString &folder)
{
    const QByteArray hash =
        QCryptographicHash::hash(folder.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return QStringLiteral("KestravaHelp-") + QString::fromLatin1(hash);
}
