/*
 * Wraps Qt's hashing and system random source in helpers whose digests and ids come out as
 * lower-case hex text.
 */
#include "core/Crypto.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

namespace Crypto {

QString randomHex(int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    for (char &byte : raw)
        byte = static_cast<char>(QRandomGenerator::system()->bounded(256));
    return QString::fromLatin1(raw.toHex());
}

QString sha256Hex(const QByteArray &data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

QString hmacSha256Hex(const QByteArray &key, const QByteArray &message)
{
    // Qt takes the message first and the key second, the reverse of this function's order.
    return QString::fromLatin1(
        QMessageAuthenticationCode::hash(message, key, QCryptographicHash::Sha256).toHex());
}

bool equalConstantTime(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    // Differences are gathered without an early exit; only unequal lengths return sooner.
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

QString requestId()
{
    // Eight bytes give 16 hex digits after the prefix.
    return QStringLiteral("req_") + randomHex(8);
}

} // namespace Crypto
